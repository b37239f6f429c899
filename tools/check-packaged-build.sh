#!/usr/bin/env bash
# Builds the program alone as Debian's packaging builds it (build type None,
# the flags of dpkg-buildflags: fortified sources, -Wdate-time, format
# security, relro, asserts compiled) in build-packaged, with our warnings as
# errors: a change that only breaks under a packager's flags fails make test,
# not a packager.
# The same build also stands for the Release build type: it optimises at -O3
# (given after Debian's -O2, so it wins), where GCC inlines differently, warns
# of things -O2 does not see and has refused vector code that built at -O2.
# Debian's own -O2 cannot fail where this passes: a warning only -O2 gives is
# no error in a packager's build, and its format and date checks do not depend
# on the optimisation. One build instead of two keeps make test within CI's time.
# Part of make test; cheap where ccache has the objects of an earlier run.
set -euo pipefail
cd "$(dirname "$0")/.."
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1
build=${1:-build-packaged}
jobs=${JOBS:-$(nproc)}
if command -v dpkg-buildflags >/dev/null; then
  # Without -g: debug information changes no warning and is most of the work.
  # dpkg-buildflags names this folder in -ffile-prefix-map, which would keep
  # one clone's objects out of another's cache: the relative form is the same.
  strip() { sed -e 's/\(^\| \)-g\( \|$\)/ /g' -e 's/-ffile-prefix-map=[^ ]*//g'; }
  cxxflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS | strip) -O3"
  cflags="$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CFLAGS | strip) -O3"
  ldflags=$(dpkg-buildflags --get LDFLAGS)
else
  # Debian's flags as dpkg-buildflags gives them on Debian 12.
  cxxflags="-Wdate-time -D_FORTIFY_SOURCE=2 -O2 -fstack-protector-strong -Wformat -Werror=format-security -O3"
  cflags=$cxxflags
  ldflags="-Wl,-z,relro"
fi
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=None -DQUORIN_WERROR=ON -DQUORIN_BENCH=OFF \
  "-DCMAKE_CXX_FLAGS=$cxxflags" "-DCMAKE_C_FLAGS=$cflags" "-DCMAKE_EXE_LINKER_FLAGS=$ldflags" >/dev/null
cmake --build "$build" -j "$jobs" --target quorin
echo "packaged build: quorin built with $cxxflags"
