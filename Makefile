# The two commands a user needs: `make demo` and `make test`. Both install what they need first.
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
BUILD_ARGS = --parallel $(JOBS)

.PHONY: all deps build native win32 asan fuzz format check check-format test test-native test-asan test-win32 test-fuzz demo package peer-check screenshots clean

all: build

deps:
	@scripts/install-deps

# Each build configures again first: it is quick, and picks up folders added since.
native: deps
	@cmake --preset native >/dev/null
	cmake --build build/native $(BUILD_ARGS)
win32: deps
	@cmake --preset win32 >/dev/null
	cmake --build build/win32 $(BUILD_ARGS)
asan: deps
	@cmake --preset native-asan >/dev/null
	cmake --build build/native-asan $(BUILD_ARGS)
fuzz: deps
	@cmake --preset fuzz >/dev/null
	cmake --build build/fuzz $(BUILD_ARGS)

build: native win32

# The tree must be as clang-format leaves it; `make format` makes it so.
check-format: deps
	@scripts/check-format
format: deps
	@scripts/check-format --fix

# Quick loop while working: the format check and the native tests.
check: check-format native
	ctest --test-dir build/native --output-on-failure -j $(JOBS)

test-native: check-format native
	ctest --test-dir build/native --output-on-failure -j $(JOBS)
test-asan: asan
	ASAN_OPTIONS=detect_leaks=1 ctest --test-dir build/native-asan --output-on-failure -j $(JOBS)
# Panels are also checked on an 8-bit palette display; those tests carry the label depth8. The
# parity test compares with the native build, so that is built too.
test-win32: native win32
	scripts/run-win32-tests.sh build/win32 -j $(JOBS) -LE depth8
	ZELVAR_XVFB_DEPTH=8 scripts/run-win32-tests.sh build/win32 -j $(JOBS) -L depth8 --no-tests=ignore
test-fuzz: fuzz
	scripts/run-fuzz.sh build/fuzz $(FUZZ_SECONDS)

test: deps
	$(MAKE) native win32 asan fuzz
	$(MAKE) test-native test-asan test-win32 test-fuzz

demo: native
	scripts/demo.sh build/native

# Not part of `make test`: installs Blender if missing and checks that Blender and osgconv read
# the caches, PLY frames and OBJ objects stage writes (scripts/peer-check.sh).
peer-check: native
	scripts/peer-check.sh build/native

package: win32
	scripts/package.sh build/win32 dist

# A picture sheet of every panel as it first opens, from the robots' screenshots under Wine.
SHOT_TESTS = ^(emitter_panels_test|emitter_panels_png|playback_panels_test|install_dialog_test|install_dialog_screen)$$
screenshots: win32
	scripts/run-win32-tests.sh build/win32 -j $(JOBS) -R '$(SHOT_TESTS)'
	scripts/panel-sheet.sh build/win32 docs/panels.png

clean:
	rm -rf build dist
