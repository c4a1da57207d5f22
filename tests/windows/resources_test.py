"""Reads the resources back from the built zarnek-launcher.exe with a PE reader (pefile, from
Debian's python3-pefile) and checks what Windows and Explorer will find there:

    python3 resources_test.py <zarnek-launcher.exe> <project version>
"""

import struct
import sys
import unittest
import xml.etree.ElementTree as ElementTree

import pefile

RT_ICON = 3
RT_GROUP_ICON = 14
RT_VERSION = 16
RT_MANIFEST = 24
WINDOWS_10_AND_11 = "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"

ASM_V1 = "{urn:schemas-microsoft-com:asm.v1}"
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"
SETTINGS_2019 = "{http://schemas.microsoft.com/SMI/2019/WindowsSettings}"

program = None
version = None


def resources(pe, kind):
    """{id: bytes} of the resources of one type, in their first language."""
    found = {}
    for entry in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if entry.id != kind:
            continue
        for named in entry.directory.entries:
            data = named.directory.entries[0].data.struct
            found[named.id] = pe.get_data(data.OffsetToData, data.Size)
    return found


class Resources(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.pe = pefile.PE(program)

    def test_manifest_runs_as_invoker_on_windows_10_and_11_with_long_paths_and_utf8(self):
        manifests = resources(self.pe, RT_MANIFEST)
        self.assertEqual(list(manifests), [1], "one manifest, the one read at process start")
        assembly = ElementTree.fromstring(manifests[1])
        self.assertEqual(assembly.tag, ASM_V1 + "assembly")

        level = assembly.find(f"{ASM_V3}trustInfo/{ASM_V3}security/{ASM_V3}requestedPrivileges/"
                              f"{ASM_V3}requestedExecutionLevel")
        self.assertEqual(level.get("level"), "asInvoker")
        self.assertEqual(level.get("uiAccess"), "false")

        supported = [os.get("Id") for os in
                     assembly.iterfind(f"{COMPATIBILITY}compatibility/{COMPATIBILITY}application/"
                                       f"{COMPATIBILITY}supportedOS")]
        self.assertEqual(supported, [WINDOWS_10_AND_11])

        settings = assembly.find(f"{ASM_V3}application/{ASM_V3}windowsSettings")
        self.assertEqual(settings.findtext(SETTINGS_2016 + "longPathAware"), "true")
        self.assertEqual(settings.findtext(SETTINGS_2019 + "activeCodePage"), "UTF-8")
        # A console program declares nothing about windows, DPI or common controls.
        self.assertEqual([setting.tag for setting in settings],
                         [SETTINGS_2016 + "longPathAware", SETTINGS_2019 + "activeCodePage"])
        self.assertIsNone(assembly.find(ASM_V1 + "dependency"))

    def test_version_information_names_the_product_and_its_version(self):
        self.assertIn(RT_VERSION, [entry.id for entry in self.pe.DIRECTORY_ENTRY_RESOURCE.entries])
        strings = {}
        for info in self.pe.FileInfo[0]:
            if info.Key == b"StringFileInfo":
                for table in info.StringTable:
                    strings.update({key.decode(): value.decode()
                                    for key, value in table.entries.items()})
        self.assertEqual(strings["ProductName"], "Zarnek Workshop")
        self.assertEqual(strings["ProductVersion"], version)
        self.assertEqual(strings["FileVersion"], version)
        self.assertEqual(strings["OriginalFilename"], "zarnek-launcher.exe")
        self.assertEqual(strings["FileDescription"], "Zarnek Workshop launcher")
        self.assertRegex(strings["LegalCopyright"], r"^Copyright \(C\) \d{4} .*Zarnek Workshop")

        fixed = self.pe.VS_FIXEDFILEINFO[0]
        numbers = [int(part) for part in version.split(".")] + [0]
        self.assertEqual([fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF,
                          fixed.FileVersionLS >> 16, fixed.FileVersionLS & 0xFFFF], numbers)
        self.assertEqual(fixed.ProductVersionMS, fixed.FileVersionMS)
        self.assertEqual(fixed.ProductVersionLS, fixed.FileVersionLS)

    def test_icon_comes_in_16_32_48_and_256_pixels(self):
        groups = resources(self.pe, RT_GROUP_ICON)
        self.assertEqual(list(groups), [1])
        group = groups[1]
        _, kind, count = struct.unpack_from("<HHH", group)
        self.assertEqual(kind, 1)
        images = resources(self.pe, RT_ICON)
        sizes = []
        for index in range(count):
            width, height, _, _, _, bits, length, image_id = struct.unpack_from(
                "<BBBBHHIH", group, 6 + 14 * index)
            image = images[image_id]
            self.assertEqual(len(image), length)
            self.assertEqual(bits, 32)
            if image.startswith(b"\x89PNG\r\n\x1a\n"):
                real_width, real_height = struct.unpack_from(">II", image, 16)
            else:
                real_width, doubled_height = struct.unpack_from("<ii", image, 4)
                real_height = doubled_height // 2
            # The directory writes 256 as 0.
            self.assertEqual((width or 256, height or 256), (real_width, real_height))
            self.assertEqual(real_width, real_height)
            sizes.append(real_width)
        self.assertEqual(sorted(sizes), [16, 32, 48, 256])

    def test_carries_no_build_time(self):
        self.assertEqual(self.pe.FILE_HEADER.TimeDateStamp, 0)
        for entry in self.pe.DIRECTORY_ENTRY_RESOURCE.entries:
            self.assertEqual(entry.directory.struct.TimeDateStamp, 0)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program, version = sys.argv[1], sys.argv[2]
    unittest.main(argv=sys.argv[:1], verbosity=2)
