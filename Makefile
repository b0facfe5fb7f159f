# Vandrel: `make run` builds and starts the program, `make test` builds and runs every test.
# Both install missing Debian packages first (scripts/setup.sh).
BUILD ?= build
JOBS ?= $(shell nproc)
LAUNCHER := $(shell command -v ccache >/dev/null 2>&1 && echo -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
CMAKE_FLAGS ?=

.PHONY: setup build run install demo docs test test-release test-asan test-tsan bench fuzz fuzz-sf2 fuzz-project fuzz-midi clean

setup:
	@sh scripts/setup.sh

$(BUILD)/CMakeCache.txt:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release $(LAUNCHER) $(CMAKE_FLAGS)

build: setup $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j$(JOBS)

run: build
	./$(BUILD)/vandrel $(ARGS)

# `make demo`: builds the program and the demo song (its samples are rendered
# by the program at build time) and opens the song.
demo: build
	./$(BUILD)/vandrel $(BUILD)/examples/demo/demo.qdmp

# `make docs`: the pictures of docs/guide.md and README.md, taken from the
# program under a virtual display (the demo song is built first).
docs: build
	sh tests/docs/guide_pictures.sh $(BUILD)/vandrel $(BUILD) docs/images

# `make install [PREFIX=/usr/local] [DESTDIR=staging]`: the program, its desktop
# entry, icons and the project and package file types. The desktop databases are
# refreshed when installing to the live system (no DESTDIR).
PREFIX ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"
	@if [ -z "$(DESTDIR)" ]; then \
	  command -v update-mime-database >/dev/null && update-mime-database "$(PREFIX)/share/mime" || true; \
	  command -v update-desktop-database >/dev/null && update-desktop-database "$(PREFIX)/share/applications" || true; \
	  command -v gtk-update-icon-cache >/dev/null && gtk-update-icon-cache -q -t "$(PREFIX)/share/icons/hicolor" || true; \
	fi

# Every test: the release build, then the unit tests again under AddressSanitizer
# and the engine and export tests under ThreadSanitizer.
test: setup test-release test-asan test-tsan

test-release: build
	cd $(BUILD) && ctest --output-on-failure -j$(JOBS)

test-asan: setup
	cmake -S . -B build-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANDREL_SANITIZE=address $(LAUNCHER)
	cmake --build build-asan -j$(JOBS) --target vandrel_tests vandrel
	cd build-asan && ASAN_OPTIONS=detect_leaks=1 ctest --output-on-failure -j$(JOBS) -L unit

TSAN_TESTS ?= Engine|Transport|Render|Export|SampleFormats|PoolStream|MidiEventQueue|LiveInput|Recording|TakeWriter
test-tsan: setup
	cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVANDREL_SANITIZE=thread $(LAUNCHER)
	cmake --build build-tsan -j$(JOBS) --target vandrel_tests vandrel
	cd build-tsan && ctest --output-on-failure -j$(JOBS) -L unit -R '$(TSAN_TESTS)' --no-tests=ignore

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done

# Fuzzers (clang + libFuzzer): `make fuzz` builds them; `make fuzz-sf2` runs the
# SoundFont reader's for FUZZ_SECONDS.
FUZZ_CXX ?= clang++
FUZZ_FLAGS ?= -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -Isrc
FUZZ_SECONDS ?= 600
SF2_FUZZ_SRC = src/instruments/soundfont.cpp src/instruments/sf_voice.cpp src/model/paths.cpp src/model/file_io.cpp
fuzz: build-fuzz/sf2_fuzz build-fuzz/corpus-sf2/plain.sf2
build-fuzz/sf2_fuzz: tests/fuzz/sf2_fuzz.cc $(SF2_FUZZ_SRC) src/instruments/soundfont.h src/instruments/sf_voice.h
	mkdir -p build-fuzz
	$(FUZZ_CXX) $(FUZZ_FLAGS) tests/fuzz/sf2_fuzz.cc $(SF2_FUZZ_SRC) -o $@
build-fuzz/corpus-sf2/plain.sf2: tests/fuzz/sf2_seed.cc src/instruments/soundfont_build.cpp
	mkdir -p build-fuzz/corpus-sf2
	$(FUZZ_CXX) -std=c++20 -O1 -Isrc tests/fuzz/sf2_seed.cc src/instruments/soundfont_build.cpp -o build-fuzz/sf2_seed
	build-fuzz/sf2_seed build-fuzz/corpus-sf2
fuzz-sf2: fuzz
	build-fuzz/sf2_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=8192 -rss_limit_mb=2048 build-fuzz/corpus-sf2

# Project reader and zip reader fuzzers: `make fuzz` builds them, `make fuzz-project`
# runs both for FUZZ_SECONDS each. The project reader's fuzzer also renders what it read.
PROJ_FUZZ_SRC = src/model/project_file.cpp src/model/project.cpp src/model/paths.cpp src/model/file_io.cpp \
  src/audio/engine.cpp src/audio/mixer.cpp src/audio/render.cpp src/audio/fx.cpp \
  src/instruments/synth.cpp src/instruments/soundfont.cpp src/instruments/sf_voice.cpp \
  src/instruments/soundfont_banks.cpp
fuzz: build-fuzz/project_reader_fuzz build-fuzz/zip_fuzz
build-fuzz/project_reader_fuzz: tests/fuzz/project_reader_fuzz.cc $(PROJ_FUZZ_SRC) src/model/project_file.h
	mkdir -p build-fuzz
	$(FUZZ_CXX) $(FUZZ_FLAGS) tests/fuzz/project_reader_fuzz.cc $(PROJ_FUZZ_SRC) -lSDL2 -lasound -o $@
build-fuzz/zip_fuzz: tests/fuzz/zip_fuzz.cc src/model/zip.cpp src/model/file_io.cpp src/model/paths.cpp src/model/zip.h
	mkdir -p build-fuzz
	$(FUZZ_CXX) $(FUZZ_FLAGS) tests/fuzz/zip_fuzz.cc src/model/zip.cpp src/model/file_io.cpp src/model/paths.cpp -lz -o $@
fuzz-project: build-fuzz/project_reader_fuzz build-fuzz/zip_fuzz
	mkdir -p build-fuzz/corpus-project build-fuzz/corpus-zip
	cp tests/fuzz/seeds/*.qdmp build-fuzz/corpus-project/
	cd tests/fuzz/seeds && rm -f ../../../build-fuzz/corpus-zip/*.zip && \
	  zip -q -0 -r ../../../build-fuzz/corpus-zip/seed.zip rich.qdmp && \
	  zip -q -r ../../../build-fuzz/corpus-zip/deflate.zip rich.qdmp && \
	  python3 -c "import sys, zipfile; z = zipfile.ZipFile(sys.stdout.buffer, 'w', zipfile.ZIP_DEFLATED); \
	    z.write('rich.qdmp', 'pkg/project.qdmp'); z.writestr('pkg/samples/', b''); \
	    z.writestr('pkg/samples/z.wav', bytes(20000)); z.close()" | cat > ../../../build-fuzz/corpus-zip/descriptors.zip
	build-fuzz/project_reader_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=16384 -rss_limit_mb=2048 build-fuzz/corpus-project
	build-fuzz/zip_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=16384 -rss_limit_mb=2048 build-fuzz/corpus-zip

# The Standard MIDI File reader's fuzzer: `make fuzz` builds it, `make fuzz-midi`
# runs it for FUZZ_SECONDS on the seeds midi_seed writes.
MIDI_FUZZ_SRC = src/model/midi_file.cpp src/model/file_io.cpp src/model/paths.cpp
fuzz: build-fuzz/midi_fuzz build-fuzz/corpus-midi/song.mid
build-fuzz/midi_fuzz: tests/fuzz/midi_fuzz.cc $(MIDI_FUZZ_SRC) src/model/midi_file.h
	mkdir -p build-fuzz
	$(FUZZ_CXX) $(FUZZ_FLAGS) tests/fuzz/midi_fuzz.cc $(MIDI_FUZZ_SRC) -o $@
build-fuzz/corpus-midi/song.mid: tests/fuzz/midi_seed.cc $(MIDI_FUZZ_SRC) src/model/midi_file.h
	mkdir -p build-fuzz/corpus-midi
	$(FUZZ_CXX) -std=c++20 -O1 -Isrc tests/fuzz/midi_seed.cc $(MIDI_FUZZ_SRC) -o build-fuzz/midi_seed
	build-fuzz/midi_seed build-fuzz/corpus-midi
fuzz-midi: build-fuzz/midi_fuzz build-fuzz/corpus-midi/song.mid
	build-fuzz/midi_fuzz -max_total_time=$(FUZZ_SECONDS) -max_len=8192 -rss_limit_mb=2048 build-fuzz/corpus-midi

clean:
	rm -rf build build-asan build-tsan build-fuzz
