#!/usr/bin/env python3
"""Builds the shell's Debian package from a built bundle.

  make_deb.py debian-version SEMVER   prints the package version for a semantic version
  make_deb.py build --bundle ... --output FILE.deb

The package holds the bundle under the prefix (the binary stripped and its bundle-type marker
set to "DEB"; the build tree's binary is left as it is), the desktop entry named after the
identifier, the icon in the hicolor theme at every size, the starter in /usr/bin, the manual
page, the copyright and changelog files, the lintian overrides, and a postrm script that
removes what is left of the bundle with the package. Depends comes from dpkg-shlibdeps plus
the helpers the shell runs. dpkg-deb builds it with every file owned by root.
"""
import argparse
import email.utils
import gzip
import hashlib
import os
import plistlib
import re
import shutil
import subprocess
import sys
import tempfile
import time
from datetime import datetime, timezone
from pathlib import Path

PACKAGE = "korvandel"
# The bundle-type marker as the shell is built; a packaging step rewrites its last three letters.
MARKER = b"__ORBEL_BUNDLE_TYPE_VAR_UNK"
MARKER_STEM = MARKER[:-3]
DEB_KIND = b"DEB"
ICON_SIZES = (16, 22, 24, 32, 48, 64, 128, 256, 512)
# Programs the shell starts (opening links and files, the administrator-rights update).
HELPER_DEPENDS = ["xdg-utils", "pkexec"]
# gtk-launch opens a file with a named application; everything else works without it.
RECOMMENDS = ["libgtk-3-bin"]
SECTION = "web"
DESCRIPTION = """desktop shell for the hosted Korvandel web app
 The Korvandel desktop application: one window whose webview shows the hosted
 Korvandel web app, and a narrow, fixed set of native abilities that the page
 reaches over a checked bridge (clipboard, notifications, links and files,
 window and display facts, the launcher badge, menus, relaunch).
 .
 The shell keeps itself up to date from signed releases; since it is installed
 under /opt, an update asks for administrator rights through polkit."""
# Which Debian package provides each tool the build runs.
TOOLS = {"dpkg-deb": "dpkg", "dpkg-shlibdeps": "dpkg-dev", "strip": "binutils", "rsvg-convert": "librsvg2-bin"}

SEMVER = re.compile(
    r"(0|[1-9]\d*)\.(0|[1-9]\d*)\.(0|[1-9]\d*)"
    r"(?:-((?:0|[1-9]\d*|\d*[A-Za-z-][0-9A-Za-z-]*)(?:\.(?:0|[1-9]\d*|\d*[A-Za-z-][0-9A-Za-z-]*))*))?"
    r"(?:\+([0-9A-Za-z-]+(?:\.[0-9A-Za-z-]+)*))?")


class PackagingError(Exception):
    pass


def debian_version(semver):
    """The package version of a semantic version, ordered as dpkg orders packages: the
    pre-release follows a "~" (so 1.0.0-rc.1 comes before 1.0.0), the build metadata a "+".
    A hyphen inside either becomes a "." because a hyphen would start a Debian revision."""
    m = SEMVER.fullmatch(semver)
    if not m:
        raise PackagingError(f"{semver!r} is not a semantic version")
    version = ".".join(m.group(1, 2, 3))
    if m.group(4):
        version += "~" + m.group(4).replace("-", ".")
    if m.group(5):
        version += "+" + m.group(5).replace("-", ".")
    return version


def mark_bundle_type(program, kind=DEB_KIND):
    """`program` with the bundle-type marker's last three letters set to `kind`. The marker
    must occur exactly once: with none the shell would not report the type, and with more
    the copy the shell reads might not be the one rewritten."""
    stems = program.count(MARKER_STEM)
    if stems != 1 or program.count(MARKER) != 1:
        raise PackagingError(
            f"the program must hold the marker {MARKER.decode()} exactly once; "
            f"it holds {program.count(MARKER)} of it and {stems} marker(s) in all")
    at = program.index(MARKER) + len(MARKER_STEM)
    return program[:at] + kind + program[at + len(kind):]


def check_tools():
    missing = [f"{tool} (Debian package {pkg})" for tool, pkg in TOOLS.items() if not shutil.which(tool)]
    if missing:
        raise PackagingError("missing tools: " + ", ".join(missing))


def run(argv, **kwargs):
    done = subprocess.run(argv, capture_output=True, text=True, **kwargs)
    if done.returncode != 0:
        raise PackagingError(f"{' '.join(argv)} failed with status {done.returncode}:\n{done.stdout}{done.stderr}")
    return done.stdout


def is_elf(path):
    with open(path, "rb") as f:
        return f.read(4) == b"\x7fELF"


def install_file(source, target, mode=0o644, data=None):
    target.parent.mkdir(parents=True, exist_ok=True)
    if data is None:
        shutil.copyfile(source, target)
    else:
        target.write_bytes(data)
    target.chmod(mode)


def read_bundle_info(bundle):
    with open(bundle / "Contents" / "Info.plist", "rb") as f:
        return plistlib.load(f)


def stage_bundle(bundle, target, executable):
    """Copies the bundle, strips its programs, sets the modes, and marks the executable."""
    shutil.copytree(bundle, target, symlinks=True)
    program = target / "Contents" / "MacOS" / executable
    for path in sorted(target.rglob("*")):
        if path.is_symlink():
            continue
        if path.is_dir():
            path.chmod(0o755)
            continue
        elf = is_elf(path)
        if elf:
            # As Debian's helpers strip: symbols and the compiler's notes; a shared object
            # keeps only what its users link against.
            extra = [] if path == program else ["--strip-unneeded"]
            run(["strip", "--remove-section=.comment", "--remove-section=.note", *extra, str(path)])
        # Loadable modules are read, not run; scripts and programs keep their execute bit.
        runnable = path == program or (os.access(path, os.X_OK) and not path.name.endswith(".so"))
        path.chmod(0o755 if runnable else 0o644)
    program.write_bytes(mark_bundle_type(program.read_bytes()))


def render_icons(svg, root, identifier):
    hicolor = root / "usr/share/icons/hicolor"
    install_file(svg, hicolor / "scalable/apps" / f"{identifier}.svg")
    for size in ICON_SIZES:
        png = hicolor / f"{size}x{size}/apps" / f"{identifier}.png"
        png.parent.mkdir(parents=True, exist_ok=True)
        run(["rsvg-convert", "--width", str(size), "--height", str(size), "--output", str(png), str(svg)])
        png.chmod(0o644)


def changelog(version, maintainer):
    stamp = int(os.environ.get("SOURCE_DATE_EPOCH", time.time()))
    return (f"{PACKAGE} ({version}) unstable; urgency=medium\n\n"
            f"  * Korvandel {version}.\n\n"
            f" -- {maintainer}  {email.utils.format_datetime(datetime.fromtimestamp(stamp, timezone.utc))}\n")


def gzipped(data):
    # No name and no time in the header, so equal contents give equal files.
    return gzip.compress(data, compresslevel=9, mtime=0)


def shared_library_depends(root):
    """The Depends entries of the libraries the package's programs and modules load."""
    objects = [str(p) for p in sorted(root.rglob("*")) if p.is_file() and not p.is_symlink() and is_elf(p)]
    with tempfile.TemporaryDirectory() as scratch:
        # dpkg-shlibdeps reads the source package's control file; a minimal one serves.
        (Path(scratch) / "debian").mkdir()
        (Path(scratch) / "debian/control").write_text(
            f"Source: {PACKAGE}\n\nPackage: {PACKAGE}\nArchitecture: any\n")
        out = run(["dpkg-shlibdeps", "-O", *(f"-e{o}" for o in objects)], cwd=scratch)
    for line in out.splitlines():
        if line.startswith("shlibs:Depends="):
            return [d.strip() for d in line.split("=", 1)[1].split(",") if d.strip()]
    raise PackagingError("dpkg-shlibdeps named no dependency")


def installed_size_kib(root):
    # As dpkg-gencontrol counts: each file's size in whole KiB, one for every other entry.
    total = 0
    for path in root.rglob("*"):
        if "DEBIAN" in path.relative_to(root).parts:
            continue
        total += -(-path.lstat().st_size // 1024) if path.is_file() and not path.is_symlink() else 1
    return total


def md5sums(root):
    lines = []
    for path in sorted(root.rglob("*")):
        relative = path.relative_to(root)
        if relative.parts[0] == "DEBIAN" or path.is_symlink() or not path.is_file():
            continue
        lines.append(f"{hashlib.md5(path.read_bytes()).hexdigest()}  {relative.as_posix()}\n")
    return "".join(lines)


def build(args):
    check_tools()
    bundle = Path(args.bundle)
    info = read_bundle_info(bundle)
    if info.get("CFBundleIdentifier") != args.identifier:
        raise PackagingError(f"{bundle}/Contents/Info.plist names the identifier "
                             f"{info.get('CFBundleIdentifier')!r}, the configuration {args.identifier!r}")
    if debian_version(info.get("CFBundleShortVersionString", "")) != args.version:
        raise PackagingError(f"{bundle}/Contents/Info.plist has version "
                             f"{info.get('CFBundleShortVersionString')!r}, the package {args.version!r}")

    root = Path(args.work)
    if root.exists():
        shutil.rmtree(root)
    root.mkdir(parents=True)
    prefix = root / args.prefix.lstrip("/")
    stage_bundle(bundle, prefix / bundle.name, info["CFBundleExecutable"])

    share = root / "usr/share"
    install_file(args.desktop_entry, share / "applications" / f"{args.identifier}.desktop")
    install_file(args.metainfo, share / "metainfo" / f"{args.identifier}.metainfo.xml")
    render_icons(Path(args.icon), root, args.identifier)
    install_file(args.starter, root / "usr/bin" / PACKAGE, mode=0o755)
    install_file(None, share / "man/man1" / f"{PACKAGE}.1.gz", data=gzipped(Path(args.manual).read_bytes()))
    doc = share / "doc" / PACKAGE
    install_file(args.copyright, doc / "copyright")
    install_file(None, doc / "changelog.gz", data=gzipped(changelog(args.version, args.maintainer).encode()))
    install_file(args.lintian_overrides, share / "lintian/overrides" / PACKAGE)
    for path in root.rglob("*"):
        if path.is_dir():
            path.chmod(0o755)

    depends = shared_library_depends(root) + HELPER_DEPENDS
    control = (f"Package: {PACKAGE}\n"
               f"Version: {args.version}\n"
               f"Architecture: {args.architecture}\n"
               f"Maintainer: {args.maintainer}\n"
               f"Installed-Size: {installed_size_kib(root)}\n"
               f"Depends: {', '.join(depends)}\n"
               f"Recommends: {', '.join(RECOMMENDS)}\n"
               f"Section: {SECTION}\n"
               f"Priority: optional\n"
               f"Description: {DESCRIPTION}\n")
    install_file(None, root / "DEBIAN/control", data=control.encode())
    install_file(None, root / "DEBIAN/md5sums", data=md5sums(root).encode())
    install_file(args.postrm, root / "DEBIAN/postrm", mode=0o755)
    (root / "DEBIAN").chmod(0o755)

    # Built beside the target and renamed, so a failed build leaves no package behind.
    output = Path(args.output)
    output.parent.mkdir(parents=True, exist_ok=True)
    partial = output.with_name(output.name + ".part")
    level = ["-z1"] if args.compression == "gzip" else []
    run(["dpkg-deb", "--root-owner-group", f"-Z{args.compression}", *level, "--build", str(root), str(partial)])
    os.replace(partial, output)
    shutil.rmtree(root)


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    commands = parser.add_subparsers(dest="command", required=True)
    version = commands.add_parser("debian-version", help="print the package version for a semantic version")
    version.add_argument("semver")
    b = commands.add_parser("build", help="build the package")
    for name in ("bundle", "prefix", "identifier", "version", "architecture", "maintainer", "desktop-entry",
                 "metainfo", "starter", "manual", "postrm", "icon", "copyright", "lintian-overrides", "work", "output"):
        b.add_argument(f"--{name}", required=True)
    b.add_argument("--compression", choices=("xz", "gzip"), default="xz",
                   help="xz (small) or gzip at its fastest level (for the large unoptimised test builds)")
    args = parser.parse_args(argv)
    try:
        if args.command == "debian-version":
            print(debian_version(args.semver))
        else:
            build(args)
    except PackagingError as e:
        print(f"make_deb.py: {e}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
