#!/usr/bin/env python3
"""clang-tidy 14 over every file of a build's compile_commands.json, as many at once as `nproc`.

    clang_tidy.py BUILD_DIR [CLANG_TIDY]

The checks are the project's .clang-tidy, whose findings are all errors. Prints the findings of
each file that has any and fails if one does; prints only a count otherwise. Another version of
clang-tidy has other checks, so it is refused: the test is skipped with a message ("clang_tidy
skipped: ..."), and fails where CI is set.
"""

import concurrent.futures
import json
import os
import re
import subprocess
import sys

SKIP_EXIT = 77


def refuse(problem):
    if os.environ.get("CI"):
        print(problem)
        sys.exit(1)
    print(f"clang_tidy skipped: {problem}")
    sys.exit(SKIP_EXIT)


def main():
    build = sys.argv[1]
    tidy = sys.argv[2] if len(sys.argv) > 2 else "clang-tidy-14"
    try:
        version = subprocess.run([tidy, "--version"], capture_output=True, text=True).stdout
    except OSError:
        version = ""
    if not re.search(r"LLVM version 14\.", version):
        refuse(f"clang-tidy 14 is needed, and {tidy} is {version.strip()!r}; install clang-tidy-14 "
               "(Debian: scripts/bootstrap test) and configure again")

    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    files = sorted({os.path.join(e["directory"], e["file"]) for e in entries})
    jobs = int(subprocess.run(["nproc"], capture_output=True, text=True).stdout or "1")

    def run(path):
        done = subprocess.run([tidy, "-p", build, "--quiet", path], capture_output=True,
                              text=True)
        # Every file reports how many warnings its system headers produced (and hid).
        err = "".join(line for line in done.stderr.splitlines(keepends=True)
                      if not re.fullmatch(r"\d+ warnings? (generated|and \d+ errors? generated)\.\n",
                                          line))
        return path, done.returncode, done.stdout + err

    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for path, status, output in pool.map(run, files):
            if status != 0:
                failed.append(path)
                sys.stdout.write(output)
    print(f"clang-tidy: {len(files)} files, {len(failed)} with findings")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
