# The two commands of the README, and the release. All install missing Debian packages first.
.PHONY: run test deps bench dist

deps:
	@scripts/deps.sh

run: deps
	@scripts/run.sh

test: deps
	@scripts/test.sh

bench: deps
	@scripts/bench.sh

dist: deps
	@scripts/dist.sh
