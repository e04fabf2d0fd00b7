# The two commands of the README: `make run` and `make test`. Both install
# what is missing first (scripts/setup).
JOBS ?= 2
PRESETS := host win64 win32

.PHONY: run test setup build $(addprefix build-,$(PRESETS)) build-host-tsan installer-win32 bench fuzz clean

setup:
	@./scripts/setup

$(addprefix build-,$(PRESETS)): build-%: setup
	cmake --preset $* >/dev/null
	cmake --build build/$* -j $(JOBS)

# Only the host tests, under ThreadSanitizer.
build-host-tsan: setup
	cmake --preset host-tsan >/dev/null
	cmake --build build/host-tsan -j $(JOBS) --target host_tests

build: $(addprefix build-,$(PRESETS)) build-host-tsan

# The shipped 32-bit installer alone.
installer-win32: setup
	cmake --preset win32 >/dev/null
	cmake --build build/win32 -j $(JOBS) --target installer

run: build-win64
	./scripts/run-installer build/win64/bin/installer.exe

# Every layer runs even when an earlier one failed; the command fails when
# any did. The 32-bit layer runs the Windows tests and the end-to-end runs
# again against the shipped 32-bit build, wherever the machine runs 32-bit
# code. Elsewhere only its build and its tests of the release build commands
# run, which need no Wine: they start first and run alongside the other
# layers at the lowest priority, on the processor time that the end-to-end
# runs leave idle while they wait for windows, and their output follows the
# win64 layer's. No test is run twice: a test that fails once fails the
# layer. (The end-to-end harness brings each Wine prefix's desktop up before
# the test's first program; only that step may be started a second time,
# with a line "HARNESS RESTART" in the test's output.) The project's Wine
# prefix is made first, before the 32-bit build starts alongside, so that
# wineboot runs on an idle machine and the host layer's two comparisons with
# Wine, which run at the same time, do not make their first starts in a
# prefix just made.
WINE_CTEST = ctest --output-on-failure
# The tests that run the extraction engine's threads, again under
# ThreadSanitizer.
TSAN_TESTS = ^(Extract|AdvanceMoves|ZipReader|Progress|TwoLanes|BoundedQueue)
WIN32_ASIDE_LOG = build/win32-aside.log
test: build-host build-win64 build-host-tsan
	@failed=""; aside=""; \
	./scripts/wine-run cmd /c exit 0 >/dev/null || failed="$$failed wine-prefix"; \
	if reason=$$(./scripts/win32-layer); then \
	  $(MAKE) --no-print-directory build-win32 || failed="$$failed win32-build"; \
	else \
	  echo "win32 layer skipped: $$reason (only its build and release build commands run, alongside)"; \
	  ( nice -n 19 $(MAKE) --no-print-directory build-win32 \
	    && nice -n 19 ctest --test-dir build/win32 --output-on-failure -L release ) \
	    >$(WIN32_ASIDE_LOG) 2>&1 & aside=$$!; \
	fi; \
	ctest --test-dir build/host -j $(JOBS) --output-on-failure || failed="$$failed host"; \
	ctest --test-dir build/host-tsan -j $(JOBS) --output-on-failure -R '$(TSAN_TESTS)' \
	  || failed="$$failed host-tsan"; \
	$(WINE_CTEST) --test-dir build/win64 || failed="$$failed win64"; \
	if [ -z "$$aside" ]; then \
	  echo "win32 layer: the shipped 32-bit build under Wine"; \
	  $(WINE_CTEST) --test-dir build/win32 || failed="$$failed win32"; \
	else \
	  if wait $$aside; then tail -n 6 $(WIN32_ASIDE_LOG); \
	  else failed="$$failed win32-release"; cat $(WIN32_ASIDE_LOG); fi; \
	fi; \
	if [ -n "$$failed" ]; then echo "failed layers:$$failed"; exit 1; fi

# Extraction speed and memory against unzip, bsdtar, 7z and the floor
# (docs/benchmarks.md and its plot). Debian's python3, which has matplotlib.
BENCH_REPS ?= 11
# The scanner stand-in's costs per close (microseconds:cpu|wait) and their
# repetitions: a close that costs 1 ms makes many.zip's 20,000 files take
# 20 s for each peer.
BENCH_SCANNERS ?= 1000:cpu 1000:wait 250:cpu
BENCH_SCANNER_REPS ?= 3
BENCH_PYTHON ?= /usr/bin/python3
bench: setup
	cmake --preset host-release >/dev/null
	cmake --build build/host-release -j $(JOBS) --target extract-zip inflate-floor scanner-standin
	$(BENCH_PYTHON) bench/make_archives.py build/bench
	$(BENCH_PYTHON) bench/run_bench.py --extract-zip build/host-release/bin/extract-zip \
	  --floor build/host-release/bin/inflate-floor --archives build/bench \
	  --repetitions $(BENCH_REPS) --report docs/benchmarks.md --plot docs/benchmarks.png \
	  --scanner-lib build/host-release/bench/libscanner-standin.so \
	  --scanner-repetitions $(BENCH_SCANNER_REPS) $(foreach s,$(BENCH_SCANNERS),--scanner $(s))

# The fuzz target for a given time (default ten minutes).
FUZZ_SECONDS ?= 600
fuzz: setup
	./scripts/fuzz $(FUZZ_SECONDS)

clean:
	rm -rf build/host build/host-tsan build/win64 build/win32 build/wineprefix
