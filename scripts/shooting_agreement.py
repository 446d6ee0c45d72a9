#!/usr/bin/env python3
"""How far `brevant-cull info --json` agrees with exiftool on shooting data.

    scripts/shooting_agreement.py [--tool PATH] [--any-file] [--exclude REGEX] [-v] PATH...

PATHs are files or folders. A folder gives the photos a scan of it would
read (`brevant-cull list`), or with --any-file every file below it (Exiv2
metadata files, videos, documents: whatever exiftool reads). Only camera
files count: those for which exiftool reports a Make or a Model. For each of them both tools are
run and compared field by field; the agreement is printed per field, per
file (every field agrees) and over all fields.

A field is compared when exiftool reports it with a value a camera could
have written (the tool leaves out zeros and negatives by design, so such
values count as not reported). Tolerances:
  exposure time  within 1 % of exiftool's value
  f-number       within 0.05
  focal length   within 0.05 mm
  ISO            exact
  camera         the tool's name holds exiftool's Model as recorded, and
                 names the maker: one word of Make appears in it, or the
                 Model already holds one (case aside; the legal part of a
                 company's name may go). With only one of Make and Model,
                 that one must appear.
ISO is taken from exiftool *with* its print conversion: for a maker note,
exiftool's -n value is the raw number the camera stored (a Pentax index, a
Canon code), exactly what must never be shown as an ISO. The other fields
use exiftool's numeric (-n) values.

A field the tool gives and exiftool does not is listed as "extra"; it is
not part of the figure, which is over the fields exiftool reports.
Needs exiftool on PATH and a built tool (default build/src/cli/brevant-cull).
"""
import argparse
import json
import os
import re
import subprocess
import sys

FIELDS = ["camera", "exposure_time_s", "f_number", "iso", "focal_length_mm"]
CHUNK = 200  # files per run, well inside any command-line limit


def files_under(paths, exclude, tool, any_file):
    out = []
    for p in paths:
        if os.path.isdir(p) and not any_file:
            listed = subprocess.run([tool, "list", "-0", p], capture_output=True, check=True).stdout
            out.extend(os.fsdecode(f) for f in listed.split(b"\0") if f)
        elif os.path.isdir(p):
            for root, dirs, names in os.walk(p):
                dirs.sort()
                out.extend(os.path.join(root, n) for n in sorted(names))
        elif os.path.isfile(p):
            out.append(p)
        else:
            print(f"not a file or folder: {p}", file=sys.stderr)
    if exclude:
        out = [f for f in out if not re.search(exclude, os.path.basename(f))]
    return out


def chunks(items):
    for i in range(0, len(items), CHUNK):
        yield items[i:i + CHUNK]


def exiftool_values(files):
    ref = {}
    for part in chunks(files):
        run = subprocess.run(
            ["exiftool", "-json", "-q", "-q", "-ExposureTime#", "-FNumber#", "-FocalLength#", "-ISO",
             "-Make", "-Model", "--"] + part,
            capture_output=True, text=True, errors="replace")
        if not run.stdout.strip():
            continue
        for entry in json.loads(run.stdout):
            ref[entry["SourceFile"]] = entry
    return ref


def tool_values(tool, files):
    got = {}
    for part in chunks(files):
        run = subprocess.run([tool, "info", "--json", "--"] + part, capture_output=True, text=True,
                             errors="replace")
        for line in run.stdout.splitlines():
            if line.strip():
                entry = json.loads(line)
                got[entry["file"]] = entry
    return got


def number(value):
    """exiftool's value as a positive real, or None (text, zero, negative)."""
    if isinstance(value, bool):
        return None
    if isinstance(value, str):
        value = value.strip()
        if not re.fullmatch(r"[0-9]+(\.[0-9]*)?([eE][-+]?[0-9]+)?", value):
            return None
    try:
        v = float(value)
    except (TypeError, ValueError):
        return None
    return v if v > 0 else None


def text(value):
    if value is None or isinstance(value, (int, float)):
        return None  # a number where a name belongs is not a name
    value = str(value).replace("\0", "").strip()
    return value or None


def words(s):
    return [w for w in re.split(r"[\s,]+", s.lower()) if w]


def camera_agrees(ours, make, model):
    if ours is None:
        return False
    low = ours.lower()
    if model and model not in ours:
        return False
    if make:
        make_words = [w for w in words(make) if len(w) > 1]
        if model and any(w in words(model) for w in make_words):
            return True
        return any(w in low for w in make_words)
    return True


def reference(entry):
    """The fields exiftool reports, as the comparison reads them."""
    ref = {}
    make, model = text(entry.get("Make")), text(entry.get("Model"))
    if make or model:
        ref["camera"] = (make, model)
    for key, field in [("ExposureTime", "exposure_time_s"), ("FNumber", "f_number"),
                       ("FocalLength", "focal_length_mm")]:
        v = number(entry.get(key))
        if v is not None:
            ref[field] = v
    iso = entry.get("ISO")
    if isinstance(iso, int) and iso > 0:
        ref["iso"] = iso
    elif isinstance(iso, str) and re.fullmatch(r"[0-9]+", iso.strip()) and int(iso) > 0:
        ref["iso"] = int(iso)
    return ref


def agrees(field, ours, ref):
    if ours is None:
        return False
    if field == "camera":
        return camera_agrees(ours, *ref)
    if field == "exposure_time_s":
        return abs(ours - ref) <= 0.01 * ref
    if field == "iso":
        return ours == ref
    return abs(ours - ref) <= 0.05 + 1e-9


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("paths", nargs="+")
    parser.add_argument("--tool", default=os.path.join(os.path.dirname(__file__), "..", "build", "src", "cli",
                                                       "brevant-cull"))
    parser.add_argument("--any-file", action="store_true", help="in folders, every file, not only photos")
    parser.add_argument("--exclude", help="leave out files whose name matches this regular expression")
    parser.add_argument("-v", "--verbose", action="store_true", help="list every disagreement")
    args = parser.parse_args()

    files = files_under(args.paths, args.exclude, args.tool, args.any_file)
    exif = exiftool_values(files)
    cameras = [f for f in files if f in exif and "camera" in reference(exif[f])]
    ours_all = tool_values(args.tool, cameras)

    per_field = {f: [0, 0] for f in FIELDS}  # agree, compared
    extras = {f: 0 for f in FIELDS}
    files_agree = 0
    lines = []
    for f in cameras:
        ref = reference(exif[f])
        ours = ours_all.get(f, {})
        all_agree = True
        for field in FIELDS:
            mine = ours.get(field)
            if field not in ref:
                if mine is not None:
                    extras[field] += 1
                    lines.append(f"{f}: {field}: extra {mine!r} (exiftool: {exif[f].get(_key(field))!r})")
                continue
            per_field[field][1] += 1
            if agrees(field, mine, ref[field]):
                per_field[field][0] += 1
            else:
                all_agree = False
                lines.append(f"{f}: {field}: ours {mine!r}, exiftool {ref[field]!r}")
        files_agree += all_agree

    if args.verbose:
        for line in lines:
            print(line)
        print()
    print(f"camera files: {len(cameras)} (of {len(files)} files)")
    total_agree = total = 0
    for field in FIELDS:
        a, n = per_field[field]
        total_agree += a
        total += n
        share = 100.0 * a / n if n else 100.0
        print(f"  {field:16} {a:4} / {n:4}  {share:5.1f} %   extra: {extras[field]}")
    print(f"  {'all fields':16} {total_agree:4} / {total:4}  {100.0 * total_agree / max(total, 1):5.1f} %")
    print(f"  {'whole files':16} {files_agree:4} / {len(cameras):4}  "
          f"{100.0 * files_agree / max(len(cameras), 1):5.1f} %")
    return 0


def _key(field):
    return {"camera": "Model", "exposure_time_s": "ExposureTime", "f_number": "FNumber", "iso": "ISO",
            "focal_length_mm": "FocalLength"}[field]


if __name__ == "__main__":
    sys.exit(main())
