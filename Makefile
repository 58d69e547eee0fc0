# The two commands of the project: `make` builds everything, `make test` runs every test.
# Both first install any missing Debian packages (scripts/setup-deps).

.PHONY: all test bench deps native win32 preview asan fuzz-build fuzz traces mutate clean

all: native win32 preview

deps:
	@scripts/setup-deps

native: deps
	@cmake --preset native >/dev/null
	@cmake --build --preset native

# The win32 build takes the artwork the native build drew.
win32: native
	@cmake --preset win32 >/dev/null
	@cmake --build --preset win32

# The whole panel in cruise, drawn by the preview scenario, and every gauge in its
# typical states on one contact sheet, at 1x and (pixels enlarged, for review) at 3x.
preview: native
	@dist/bin/gaugehost run panel/scenarios/preview.scn --out dist
	@dist/bin/gaugehost sheet panel/gauge-states.json -o dist/gauges.png
	@dist/bin/gaugehost sheet panel/gauge-states.json -o dist/gauges-3x.png --width 800 --scale 3

asan: native
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan

# The libFuzzer targets, built with clang; the test suite runs each briefly.
fuzz-build: native
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz

# Every group (native, asan, win32, fuzz) is built and run even when another fails; the
# end shows one line per group (scripts/test-all).
test: deps
	@MAKE="$(MAKE)" scripts/test-all

# Long fuzzing runs: FUZZ_SECONDS each (default 600).
FUZZ_SECONDS ?= 600
fuzz: fuzz-build
	cmake --preset fuzz -DFUZZ_SECONDS=$(FUZZ_SECONDS) >/dev/null
	ctest --preset fuzz --timeout $$(( $(FUZZ_SECONDS) + 120 ))
	@cmake --preset fuzz -DFUZZ_SECONDS=20 >/dev/null

# The benchmarks: speed and size against their budgets.
bench: all
	@bench/run

# The refactoring oracle: module descriptions and scenario traces in build/traces, the
# same bytes before and after a change that keeps behaviour (scripts/traces).
traces: native
	@scripts/traces build/traces

# Mutation testing of gauges/, framework/ and host/ (scripts/mutate): the files changed
# against main, or all of them with ALL=1; SEED=N, JOBS=N and SAMPLE=N (the host's mutants
# tried per file; 0 for all) as wanted. The host's tests read the .gau files too.
mutate: win32
	@scripts/mutate $(if $(ALL),--all) $(if $(SEED),--seed $(SEED)) $(if $(JOBS),--jobs $(JOBS)) $(if $(SAMPLE),--sample $(SAMPLE))

clean:
	rm -rf build dist
