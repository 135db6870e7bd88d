# Sourced by the scripts that time whole runs (compare.sh, create_compare.sh), with $root the
# project and $build the bench build: installs the peers and the timing tools, and builds.
"$root/scripts/deps.sh" ncompress hyperfine time >&2
for tool in hyperfine compress /usr/bin/time python3; do
  command -v "$tool" >/dev/null || { echo "missing: $tool" >&2; exit 1; }
done

# The build: the bench preset, or the same settings in the directory given.
if [ "$build" = "$root/build-bench" ]; then
  (cd "$root" && cmake --preset bench >/dev/null && cmake --build --preset bench >&2)
else
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZAF_BUILD_BENCH=ON -DZAF_BUILD_TESTS=OFF >/dev/null
  cmake --build "$build" >&2
fi
