# Front door: `make run` and `make test` set up what they need and go.
# `make run` installs only what building and running needs and builds only the program; the
# tests, benchmarks and fuzz targets install their tools on top (scripts/install-deps).
BUILD ?= build
SANBUILD ?= build-sanitize
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

.PHONY: all deps deps-run build build-program run test test-unit test-sanitize install deb bench fuzz screenshots clean

all: build

deps-run:
	@scripts/install-deps run

deps:
	@scripts/install-deps test

$(BUILD)/CMakeCache.txt:
	$(CONFIGURE)

# The program alone, from the run-time packages.
build-program: deps-run $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) --target keldap -j$(JOBS)

# Everything, tests included: configured again so that a build folder first made by `make run`
# (before the test libraries were there) now finds them.
build: deps
	$(CONFIGURE)
	cmake --build $(BUILD) -j$(JOBS)

run: build-program
	$(BUILD)/shell/keldap $(ARGS)

# Every test, against a private PulseAudio server, then the sanitizer build.
test: build
	scripts/with-pulse ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j$(JOBS)
	$(MAKE) test-sanitize

test-unit: build
	scripts/with-pulse ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j$(JOBS)

test-sanitize: deps
	cmake -S . -B $(SANBUILD) -DCMAKE_BUILD_TYPE=Debug -DKELDAP_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(SANBUILD) -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  scripts/with-pulse ctest --test-dir $(SANBUILD) --output-on-failure --no-tests=error -j$(JOBS)

# DESTDIR is honoured by cmake --install; PREFIX sets the installation prefix.
PREFIX ?= /usr/local
install: build-program
	cmake --build $(BUILD) -j$(JOBS)
	cmake --install $(BUILD) --prefix $(PREFIX)

deb: build-program
	cmake --build $(BUILD) -j$(JOBS)
	cd $(BUILD) && cpack -G DEB

# Side-by-side measurements against the peer tools; bench/run --quick for a short check.
bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKELDAP_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-bench -j$(JOBS)
	bench/run $(BENCH_ARGS)

# 30 minutes of recording and 30 of playing with every core busy (SOAK_MINUTES to change).
SOAK_MINUTES ?= 30
soak: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKELDAP_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build build-bench -j$(JOBS)
	bench/soak --minutes $(SOAK_MINUTES)

# Fuzz targets (clang, libFuzzer, sanitizers), each run for FUZZ_SECONDS; new findings land in
# build-fuzz/findings/<target>/ (add a fixed one to fuzz/regression/<what>/).
FUZZ_SECONDS ?= 60
fuzz: deps
	cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DKELDAP_FUZZ=ON -DKELDAP_TESTS=OFF -DKELDAP_BENCH=OFF $(CMAKE_FLAGS)
	cmake --build build-fuzz -j$(JOBS)
	scripts/run-fuzz build-fuzz $(FUZZ_SECONDS)

# The README's pictures (docs/screenshots/), made anew by the offscreen tests that draw them into
# $(BUILD)/tests/out/:
# the main window idle, playing and recording, the New, Option, About, Information and Detail
# dialogs, in English and Japanese.
SHOT_TESTS = (^screenshots\.|OptionTest\.(EnglishScreenshot|JapaneseTexts)|ShellProgram\.AboutBox(English|Japanese)|InfoDialog\.Screenshots)
SHOTS = main-en-idle main-en-playing main-en-recording main-ja-idle main-ja-playing main-ja-recording \
  newfile-en newfile-ja option-en option-ja about-en about-ja
screenshots: deps
	$(CONFIGURE)
	cmake --build $(BUILD) --target screenshot_tests display_tests shell_tests fileinfo_tests -j$(JOBS)
	rm -f $(addprefix $(BUILD)/tests/out/,$(addsuffix .png,$(SHOTS))) $(BUILD)/tests/out/fileinfo-info-*.png $(BUILD)/tests/out/fileinfo-detail-*.png
	QT_QPA_PLATFORM=offscreen ctest --test-dir $(BUILD) --output-on-failure --no-tests=error -j$(JOBS) -R '$(SHOT_TESTS)'
	mkdir -p docs/screenshots
	for f in $(SHOTS); do cp $(BUILD)/tests/out/$$f.png docs/screenshots/; done
	for l in en ja; do \
	  cp $(BUILD)/tests/out/fileinfo-info-$$l.png docs/screenshots/info-$$l.png; \
	  cp $(BUILD)/tests/out/fileinfo-detail-$$l.png docs/screenshots/detail-$$l.png; \
	done

clean:
	rm -rf $(BUILD) $(SANBUILD)
