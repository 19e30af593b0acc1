"""The Debian package, read from its archive with dpkg-deb (nothing is installed): its files
and their owner, the desktop entry and icons, the software centres' metadata (appstreamcli),
the bundle-type marker of the packaged program against the build tree's, the control fields,
and lintian where it is installed. The version mapping and the marker rewrite of make_deb.py
are checked on their own, with dpkg as the judge of version order.

Environment: KORVANDEL_DEB (the package), KORVANDEL_BUNDLE (the build tree's bundle),
KORVANDEL_CONFIG (the build's configuration file), KORVANDEL_VERSION; make_deb.py on
PYTHONPATH.
"""
import configparser
import hashlib
import json
import os
import plistlib
import re
import shlex
import shutil
import struct
import subprocess
import tempfile
import unittest
from pathlib import Path
from xml.etree import ElementTree

import make_deb

MARKER_STEM = b"__ORBEL_BUNDLE_TYPE_VAR_"
PREFIX = Path("opt/korvandel")
HICOLOR = Path("usr/share/icons/hicolor")


def dpkg_deb(*args):
    return subprocess.run(["dpkg-deb", *args], check=True, capture_output=True, text=True).stdout


def png_size(path):
    data = path.read_bytes()[:24]
    if data[:8] != b"\x89PNG\r\n\x1a\n" or data[12:16] != b"IHDR":
        raise AssertionError(f"{path} is not a PNG image")
    return struct.unpack(">II", data[16:24])


def dump_section(program, section, into):
    out = Path(into) / f"{Path(program).parent.name}-{section.strip('.')}"
    subprocess.run(["objcopy", f"--dump-section={section}={out}", str(program), str(Path(into) / "discard")],
                   check=True, capture_output=True)
    return out.read_bytes()


class Package(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.deb = os.environ["KORVANDEL_DEB"]
        cls.build_bundle = Path(os.environ["KORVANDEL_BUNDLE"])
        cls.identifier = json.loads(Path(os.environ["KORVANDEL_CONFIG"]).read_text())["identifier"]
        cls.scratch = tempfile.TemporaryDirectory(prefix="korvandel-deb-")
        cls.root = Path(cls.scratch.name) / "root"
        dpkg_deb("-x", cls.deb, str(cls.root))
        cls.control_dir = Path(cls.scratch.name) / "control"
        dpkg_deb("-e", cls.deb, str(cls.control_dir))
        # "-rwxr-xr-x root/root 123 2025-01-01 00:00 ./path[ -> target]"
        cls.entries = {}
        for line in dpkg_deb("-c", cls.deb).splitlines():
            mode, owner, _size, _date, _time, name = line.split(None, 5)
            cls.entries[name.split(" -> ")[0].removeprefix("./").rstrip("/")] = (mode, owner)
        cls.bundle = cls.root / PREFIX / cls.build_bundle.name
        cls.program = cls.bundle / "Contents/MacOS/korvandel"

    @classmethod
    def tearDownClass(cls):
        cls.scratch.cleanup()

    def test_files_belong_to_root_and_lie_where_the_desktop_finds_them(self):
        foreign = {name: owner for name, (_mode, owner) in self.entries.items() if owner != "root/root"}
        self.assertEqual(foreign, {})
        outside = [n for n in self.entries if n and not (n.startswith("opt/korvandel") or n.startswith("usr/")
                                                         or n in ("opt", "usr"))]
        self.assertEqual(outside, [])

        # The bundle is the build tree's, whole and nothing more.
        bundle = (PREFIX / self.build_bundle.name).as_posix()
        built = {p.relative_to(self.build_bundle).as_posix() for p in self.build_bundle.rglob("*")}
        packaged = {n.removeprefix(bundle + "/") for n in self.entries if n.startswith(bundle + "/")}
        self.assertEqual(packaged, built)
        self.assertEqual(self.entries[f"{bundle}/Contents/MacOS/korvandel"][0], "-rwxr-xr-x")

        desktop = [f"usr/share/applications/{self.identifier}.desktop", "usr/bin/korvandel",
                   "usr/share/doc/korvandel/copyright", f"{HICOLOR}/scalable/apps/{self.identifier}.svg"]
        desktop += [f"{HICOLOR}/{s}x{s}/apps/{self.identifier}.png" for s in (16, 24, 32, 48, 64, 128, 256)]
        self.assertEqual([n for n in desktop if n not in self.entries], [])
        self.assertEqual(self.entries["usr/bin/korvandel"][0], "-rwxr-xr-x")

    def test_icons_are_named_after_the_identifier_at_their_directory_size(self):
        pngs = sorted((self.root / HICOLOR).glob("*/apps/*.png"))
        self.assertTrue(pngs)
        for png in pngs:
            with self.subTest(png=png.relative_to(self.root)):
                self.assertEqual(png.stem, self.identifier)
                size = png.parent.parent.name
                self.assertEqual("%dx%d" % png_size(png), size)
        svg = self.root / HICOLOR / "scalable/apps" / f"{self.identifier}.svg"
        self.assertIn("<svg", svg.read_text())

    def test_desktop_entry_is_valid_and_starts_the_packaged_program(self):
        entry_path = self.root / "usr/share/applications" / f"{self.identifier}.desktop"
        checked = subprocess.run(["desktop-file-validate", str(entry_path)], capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        self.assertEqual(checked.stdout + checked.stderr, "")

        entry = configparser.ConfigParser(interpolation=None)
        entry.optionxform = str
        entry.read(entry_path)
        group = entry["Desktop Entry"]
        self.assertEqual(group["Type"], "Application")
        self.assertEqual(group["Icon"], self.identifier)
        with open(self.bundle / "Contents/Info.plist", "rb") as f:
            self.assertEqual(plistlib.load(f)["CFBundleIdentifier"], self.identifier)

        # The starter of the menu and the one on PATH both run the bundle's program by its own
        # path: the shell finds its bundle from that path, and refuses one through a link.
        starter = (self.root / "usr/bin/korvandel").read_text()
        started = re.search(r"^exec (\S+)", starter, re.M)
        self.assertIsNotNone(started, starter)
        for command in (shlex.split(group["Exec"])[0], started.group(1)):
            with self.subTest(command=command):
                self.assertEqual(Path(command), Path("/") / self.program.relative_to(self.root))
                self.assertTrue(os.access(self.program, os.X_OK))
                at = self.root
                for part in Path(command).relative_to("/").parts:
                    at = at / part
                    self.assertFalse(at.is_symlink(), at)

    def test_software_centres_metadata_is_valid_and_names_this_release(self):
        path = self.root / "usr/share/metainfo" / f"{self.identifier}.metainfo.xml"
        checked = subprocess.run(["appstreamcli", "validate", "--no-net", "--pedantic", "--explain", str(path)],
                                 capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        # No warning, and no pedantic note either: software centres read every field.
        self.assertNotRegex(checked.stdout, r"(?m)^[EWIP]: ", checked.stdout)

        component = ElementTree.parse(path).getroot()
        self.assertEqual(component.get("type"), "desktop-application")
        self.assertEqual(component.findtext("id"), self.identifier)
        launchable = component.find("launchable")
        self.assertEqual(launchable.get("type"), "desktop-id")
        self.assertIn(f"usr/share/applications/{launchable.text}", self.entries)
        icon = component.find("icon")
        self.assertEqual(icon.get("type"), "stock")
        self.assertIn(f"{HICOLOR}/scalable/apps/{icon.text}.svg", self.entries)
        release = component.find("releases/release")
        self.assertEqual(release.get("version"), os.environ["KORVANDEL_VERSION"])
        self.assertRegex(release.get("date"), r"^\d{4}-\d{2}-\d{2}$")
        self.assertEqual(component.find("content_rating").get("type"), "oars-1.1")
        for field in ("name", "summary", "description/p"):
            with self.subTest(field=field):
                self.assertTrue((component.findtext(field) or "").strip())

    def test_packaged_program_is_the_built_one_marked_deb(self):
        built_program = self.build_bundle / "Contents/MacOS/korvandel"
        built = built_program.read_bytes()
        packaged = self.program.read_bytes()
        self.assertEqual(built.count(MARKER_STEM), 1)
        self.assertEqual(packaged.count(MARKER_STEM), 1)
        at = built.index(MARKER_STEM) + len(MARKER_STEM)
        self.assertEqual(built[at:at + 4], b"UNK\0", "the build tree's program was rewritten")
        at = packaged.index(MARKER_STEM) + len(MARKER_STEM)
        self.assertEqual(packaged[at:at + 4], b"DEB\0")

        # Code and data are the build's: stripping drops symbols only, and the rewrite
        # changes the marker's three letters and nothing else.
        with tempfile.TemporaryDirectory() as scratch:
            for section in (".text", ".rodata", ".data"):
                with self.subTest(section=section):
                    mine = dump_section(built_program, section, scratch)
                    theirs = dump_section(self.program, section, scratch)
                    at = mine.find(MARKER_STEM)
                    if at != -1:
                        cut = at + len(MARKER_STEM)
                        mine = mine[:cut] + b"DEB" + mine[cut + 3:]
                    self.assertTrue(mine == theirs, f"{section} differs from the build's beyond the marker")

    def test_control_fields(self):
        fields = dict(line.split(": ", 1) for line in dpkg_deb("-f", self.deb).splitlines()
                      if not line.startswith(" "))
        architecture = subprocess.run(["dpkg", "--print-architecture"], check=True, capture_output=True,
                                      text=True).stdout.strip()
        self.assertEqual(fields["Package"], "korvandel")
        self.assertEqual(fields["Version"], make_deb.debian_version(os.environ["KORVANDEL_VERSION"]))
        self.assertEqual(fields["Architecture"], architecture)
        self.assertRegex(fields["Maintainer"], r"^\S.* <[^@\s]+@[^@\s]+>$")
        self.assertTrue(fields["Description"].strip())
        program_kib = self.program.stat().st_size // 1024
        self.assertGreater(int(fields["Installed-Size"]), program_kib)
        # Alternatives and version constraints aside, the package names in Depends.
        depends = {re.sub(r"\s*\(.*\)", "", alternative).strip()
                   for group in fields["Depends"].split(",") for alternative in group.split("|")}
        needed = {"libwebkit2gtk-4.1-0", "libgtk-3-0", "libcurl4", "libsodium23", "libarchive13", "libplist3",
                  "xdg-utils", "pkexec"}
        self.assertEqual(needed - depends, set())

    def test_md5sums_match_every_file(self):
        listed = {}
        for line in (self.control_dir / "md5sums").read_text().splitlines():
            digest, name = line.split("  ", 1)
            listed[name] = digest
        files = {p.relative_to(self.root).as_posix(): p for p in self.root.rglob("*")
                 if p.is_file() and not p.is_symlink()}
        self.assertEqual(set(listed), set(files))
        wrong = [n for n, p in files.items() if hashlib.md5(p.read_bytes()).hexdigest() != listed[n]]
        self.assertEqual(wrong, [])

    @unittest.skipUnless(shutil.which("lintian"), "lintian is not installed")
    def test_lintian_reports_no_error_or_warning(self):
        checked = subprocess.run(["lintian", "--fail-on", "error,warning", self.deb], capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)


class Packaging(unittest.TestCase):
    def test_versions_keep_their_order(self):
        # Semantic Versioning's own example of precedence, lowest first.
        ordered = ["1.0.0-alpha", "1.0.0-alpha.1", "1.0.0-alpha.beta", "1.0.0-beta", "1.0.0-beta.2",
                   "1.0.0-beta.11", "1.0.0-rc.1", "1.0.0", "1.0.1", "1.10.0", "2.0.0"]
        debian = [make_deb.debian_version(v) for v in ordered]
        for lower, higher in zip(debian, debian[1:]):
            with self.subTest(lower=lower, higher=higher):
                done = subprocess.run(["dpkg", "--compare-versions", lower, "lt", higher])
                self.assertEqual(done.returncode, 0)

    def test_version_forms(self):
        cases = [("0.1.1", "0.1.1"), ("1.2.3-rc.1", "1.2.3~rc.1"), ("1.2.3+build.5", "1.2.3+build.5"),
                 ("1.2.3-x-y+z-w", "1.2.3~x.y+z.w")]
        for semver, expected in cases:
            with self.subTest(semver=semver):
                self.assertEqual(make_deb.debian_version(semver), expected)
                self.assertEqual(subprocess.run(["dpkg", "--validate-version", expected]).returncode, 0)
        for wrong in ["", "1.0", "01.0.0", "1.0.0-", "1.0.0+", "v1.0.0", "1.0.0-01"]:
            with self.subTest(wrong=wrong):
                with self.assertRaises(make_deb.PackagingError):
                    make_deb.debian_version(wrong)

    def test_marker_is_rewritten_only_when_it_occurs_once(self):
        marker = b"__ORBEL_BUNDLE_TYPE_VAR_UNK"
        self.assertEqual(make_deb.mark_bundle_type(b"\x7fELF.." + marker + b"\0.."),
                         b"\x7fELF.." + marker[:-3] + b"DEB\0..")
        for name, program in [("none", b"\x7fELF...."),
                              ("twice", marker + b"\0" + marker + b"\0"),
                              ("one already marked besides", marker + b"\0" + marker[:-3] + b"DEB\0"),
                              ("only a marked one", marker[:-3] + b"DEB\0")]:
            with self.subTest(name):
                with self.assertRaises(make_deb.PackagingError):
                    make_deb.mark_bundle_type(program)


if __name__ == "__main__":
    unittest.main()
