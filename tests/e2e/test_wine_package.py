"""The Windows release archive as a user gets it: tools/package-windows.sh
packs the quillimo.exe this build made, and the zip is unpacked and used
under wine: the program inside starts and says its version, the sample
script replays into the wine probe, and the text files have CR LF line ends.

From the environment (ctest sets them):
  QUILLIMO_PACKAGE    tools/package-windows.sh
  QUILLIMO_EXE, QUILLIMO_WIN_PROBE, QUILLIMO_WIN_RESOURCES, QUILLIMO_WINE_RUN
"""

import json
import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

from test_wine import SOURCE, WineTestCase, project_version, windows_path
from xsession import binary

NAME = f"quillimo-{project_version()}-windows-x86_64"
# The README's guides come along, so that its links hold.
DOCS = ["docs/user-guide.md", "docs/platforms.md", "docs/contributing.md"]
FILES = ["quillimo.exe", "README.md", *DOCS, "docs/window.png", "sample-script.txt"]


class ReleaseArchiveTest(WineTestCase):

    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.out = tempfile.mkdtemp(prefix="quillimo-package-")
        cls.addClassCleanup(shutil.rmtree, cls.out, ignore_errors=True)
        done = subprocess.run([binary("QUILLIMO_PACKAGE"), "--exe", binary("QUILLIMO_EXE"),
                               cls.out], stdin=subprocess.DEVNULL, capture_output=True,
                              text=True, timeout=300)
        if done.returncode != 0:
            raise AssertionError(f"package-windows.sh failed: {done.stdout}{done.stderr}")
        cls.zip_path = done.stdout.splitlines()[-1]
        cls.unpacked = os.path.join(cls.out, "unpacked")
        with zipfile.ZipFile(cls.zip_path) as archive:
            cls.names = archive.namelist()
            cls.damaged = archive.testzip()
            archive.extractall(cls.unpacked)
        cls.folder = os.path.join(cls.unpacked, NAME)

    def run_packaged(self, *args):
        return subprocess.run([binary("QUILLIMO_WINE_RUN"), os.path.join(self.folder, FILES[0]),
                               *args], cwd=self.folder, env=self.server.env(),
                              stdin=subprocess.DEVNULL, capture_output=True, text=True,
                              timeout=120)

    def test_the_zip_unpacks_to_one_folder_of_the_program_its_guides_and_a_sample(self):
        self.assertEqual(os.path.basename(self.zip_path), NAME + ".zip")
        self.assertEqual(self.names, [f"{NAME}/{f}" for f in FILES])
        self.assertIsNone(self.damaged, "a member whose checksum is wrong")
        self.assertEqual(sorted(os.listdir(self.unpacked)), [NAME])

    def test_text_files_have_cr_lf_line_ends_and_the_checkouts_text(self):
        for name, source in (("README.md", "README.md"), *((doc, doc) for doc in DOCS),
                             ("sample-script.txt", os.path.join("packaging", "sample-script.txt"))):
            with self.subTest(name=name):
                with open(os.path.join(self.folder, name), "rb") as f:
                    data = f.read()
                self.assertGreater(data.count(b"\r\n"), 0)
                self.assertEqual(data.count(b"\n"), data.count(b"\r\n"), "a bare LF")
                self.assertEqual(data.count(b"\r"), data.count(b"\r\n"), "a bare CR")
                with open(os.path.join(SOURCE, source), "rb") as f:
                    self.assertEqual(data.replace(b"\r\n", b"\n"), f.read().replace(b"\r\n", b"\n"))

    def test_the_exe_inside_starts_says_its_version_and_keeps_its_icon(self):
        done = self.run_packaged("--version")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.splitlines()[1:], [f"quillimo {project_version()}"])
        # Stripped, the debug information is gone, the resources are not.
        exe = os.path.join(self.folder, FILES[0])
        self.assertLess(os.path.getsize(exe), os.path.getsize(binary("QUILLIMO_EXE")))
        sections = subprocess.run(["x86_64-w64-mingw32-objdump", "-h", exe], capture_output=True,
                                  text=True, check=True).stdout
        self.assertNotIn(".debug_info", sections)
        done = subprocess.run([binary("QUILLIMO_WINE_RUN"), binary("QUILLIMO_WIN_RESOURCES"),
                               windows_path(exe)], env=self.server.env(), capture_output=True,
                              text=True, timeout=120)
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(done.stdout.splitlines()[0], "group QUILLIMO 4")
        self.assertIn(f"string ProductVersion {project_version()}", done.stdout.splitlines())

    def test_the_sample_script_replays_into_the_probe(self):
        with open(os.path.join(self.folder, "sample-script.txt")) as f:
            entries = json.load(f)
        expected = []
        for kind, message, data, _ in entries:
            what = message.split()[-1].upper()
            if kind == "EM":
                expected.append(f"WM_{message.split()[1][0].upper()}BUTTON{what} {data[0]} {data[1]}")
            else:
                expected.append(f"WM_KEY{what} {data[0]}")
        probe = self.open_wine_probe()
        done = self.run_packaged("sample-script.txt")
        self.assertEqual(done.returncode, 0, done.stderr)
        self.assertEqual(probe.messages(), expected)
        # The sample is a click and a word, not nothing.
        self.assertEqual(len(expected), 6)


if __name__ == "__main__":
    unittest.main()
