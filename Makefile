# The two commands of the README. Both install missing Debian packages first.
.PHONY: run test deps bench

deps:
	@scripts/deps.sh

run: deps
	@scripts/run.sh

test: deps
	@scripts/test.sh

bench: deps
	@scripts/bench.sh
