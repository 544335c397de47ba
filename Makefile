# The two commands of the README, the release and the fuzz targets. All install missing Debian packages first.
.PHONY: run test deps bench dist fuzz

# Seconds each fuzz target runs in `make fuzz` (make fuzz FUZZ_SECONDS=300).
FUZZ_SECONDS ?= 60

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

fuzz: deps
	@scripts/fuzz.sh $(FUZZ_SECONDS)
