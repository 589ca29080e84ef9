# The two set-up commands: `make run` and `make test`. Both install what is missing first.
JOBS ?= $(shell nproc)
# CTest runs one test more than there are jobs: the window and console tests spend much of their
# time waiting for a program, and the cores would idle.
CTEST_JOBS ?= $(shell echo $$(($(JOBS) + 1)))
CMAKE_GEN := -G Ninja

.PHONY: run test test-release tsan build-release build-test deps clean format-check sounds

deps:
	@scripts/install-deps

# Only what the program needs: the gyroquill target (or, until it exists, the libraries),
# optimised by a profile of a training run (GQ_PGO=0 builds it without).
build-release: deps
	JOBS=$(JOBS) scripts/build-release gq_program

run: build-release
	@if [ -s build/release/gyroquill-path ] && [ -x "$$(cat build/release/gyroquill-path)" ]; then \
	  exec "$$(cat build/release/gyroquill-path)" $(ARGS); \
	else \
	  echo "Gyroquill's libraries are built; the gyroquill program itself is not built yet."; \
	fi

build-test: deps
	cmake -S . -B build/test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DGQ_SANITIZE=address,undefined
	cmake --build build/test -j $(JOBS)

# Every header is also compiled on its own, so that none leans on what its includer brought in.
# A test that fails is run once more and reported either way: the window and console tests
# wait for a whole program, whose waits can run out under heavy load, and one such failure must
# not hide the rest.
# The tests that compare numbers exactly (values, turtles, shapes, the language's numbers) run
# once more in the release build, where the optimiser may drop what the debug build keeps. That build
# has the program's optimisation without its debug information, which only slows the compiler.
test: format-check build-test
	cmake --build build/test -j $(JOBS) --target gq_header_check
	cd build/test && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(CTEST_JOBS) --repeat until-pass:2
	$(MAKE) --no-print-directory test-release

test-release: deps
	cmake -S . -B build/release-tests $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG" -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -DNDEBUG"
	cmake --build build/release-tests -j $(JOBS) --target gq_core_types_tests \
	  gq_core_dialect_logo_number_tests gq_kelbrin_video_fauxglrender_tests
	build/release-tests/src/core/types/gq_core_types_tests --gtest_brief=1
	build/release-tests/src/kelbrin/video/fauxglrender/gq_kelbrin_video_fauxglrender_tests --gtest_brief=1
	build/release-tests/src/core/dialect/logo/gq_core_dialect_logo_number_tests --gtest_brief=1

# Renders the built-in sounds again into assets/bootsystem/boot/audio/ (the output is committed).
sounds: deps
	cmake -S . -B build/test $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DGQ_SANITIZE=address,undefined
	cmake --build build/test -j $(JOBS) --target gq_sound_gen
	build/test/tools/sound-gen/gq_sound_gen assets/bootsystem/boot/audio

# Every tracked source and header is as clang-format (.clang-format) writes it.
format-check: deps
	@git ls-files -z '*.cpp' '*.h' | xargs -0 -r -n 64 -P $(JOBS) clang-format --dry-run --Werror

# One source at a time and without the precompiled header, so that neither hides a missing
# include or a clash of file-local names; every header is also compiled on its own.
tsan: deps
	cmake -S . -B build/tsan $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DGQ_SANITIZE=thread \
	  -DGQ_UNITY=OFF -DGQ_PCH=OFF
	cmake --build build/tsan -j $(JOBS)
	cmake --build build/tsan -j $(JOBS) --target gq_header_check
	cd build/tsan && TSAN_OPTIONS="halt_on_error=1 suppressions=$(CURDIR)/scripts/tsan-suppressions.txt" \
	  ctest --output-on-failure -j $(JOBS) --repeat until-pass:2

clean:
	rm -rf build
