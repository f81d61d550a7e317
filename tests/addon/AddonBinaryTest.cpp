/*
 * Tests the built add-on as a file, without loading it. ReadDynamicInfo reads the whole file into
 * memory and walks its section headers, collecting the name, the needed libraries and the exports
 * that the tests then compare with fixed expectations. Both tests assert valid first, because a
 * file that is missing, too short or without the ELF magic leaves the record empty.
 */
#include <gtest/gtest.h>

#include <elf.h>
#include <string.h>

#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

/* The parts of a 64-bit ELF shared object that say what it is called, what
   it needs and what it exports. */
struct DynamicInfo {
	bool valid = false;
	std::string soname;
	std::vector<std::string> needed;
	std::set<std::string> exported;
};

DynamicInfo ReadDynamicInfo(const char* path)
{
	DynamicInfo info;
	std::ifstream file(path, std::ios::binary);
	std::vector<char> bytes((std::istreambuf_iterator<char>(file)), {});
	if (bytes.size() < sizeof(Elf64_Ehdr) || memcmp(bytes.data(), ELFMAG, SELFMAG) != 0)
		return info;
	auto header = reinterpret_cast<const Elf64_Ehdr*>(bytes.data());
	auto sections = reinterpret_cast<const Elf64_Shdr*>(bytes.data() + header->e_shoff);
	for (int i = 0; i < header->e_shnum; i++) {
		const Elf64_Shdr& section = sections[i];
		// In the two section types used below, sh_link is the index of the string table that their
		// name offsets count from.
		const char* strings = bytes.data() + sections[section.sh_link].sh_offset;
		if (section.sh_type == SHT_DYNAMIC) {
			auto entry = reinterpret_cast<const Elf64_Dyn*>(bytes.data() + section.sh_offset);
			for (; entry->d_tag != DT_NULL; entry++) {
				if (entry->d_tag == DT_SONAME)
					info.soname = strings + entry->d_un.d_val;
				else if (entry->d_tag == DT_NEEDED)
					info.needed.push_back(strings + entry->d_un.d_val);
			}
		} else if (section.sh_type == SHT_DYNSYM) {
			auto symbol = reinterpret_cast<const Elf64_Sym*>(bytes.data() + section.sh_offset);
			size_t count = section.sh_size / sizeof(Elf64_Sym);
			for (size_t s = 0; s < count; s++) {
				int binding = ELF64_ST_BIND(symbol[s].st_info);
				// An undefined symbol is an import and a local one is not visible to other
				// objects. Weak definitions can be linked against like global ones, so they count
				// as exports.
				if (symbol[s].st_shndx != SHN_UNDEF
					&& (binding == STB_GLOBAL || binding == STB_WEAK)) {
					info.exported.insert(strings + symbol[s].st_name);
				}
			}
		}
	}
	info.valid = true;
	return info;
}

}

TEST(AddonBinaryTest, NamedZevAvedederExportingNewPluginAlone)
{
	DynamicInfo info = ReadDynamicInfo(ZEV_AVEDEDER_PATH);
	ASSERT_TRUE(info.valid);
	EXPECT_EQ(info.soname, "zev_Avededer");
	// Whole sets are compared, so one additional export fails the test, even a weak one from an
	// inline function or a template.
	EXPECT_EQ(info.exported, std::set<std::string>{"NewPlugin"});
	std::string path = ZEV_AVEDEDER_PATH;
	EXPECT_EQ(path.substr(path.rfind('/') + 1), "zev_Avededer");
}

TEST(AddonBinaryTest, LinksOnlyTheKitAndTheStandardLibrary)
{
	DynamicInfo info = ReadDynamicInfo(ZEV_AVEDEDER_PATH);
	ASSERT_TRUE(info.valid);
	// Sanitizer builds add their own runtime.
	const std::vector<std::string> allowed = {"libzedizazi-kit.so", "libstdc++.so", "libm.so",
		"libgcc_s.so", "libc.so", "libasan.so", "libubsan.so", "libtsan.so", "libclang_rt."};
	bool kit = false;
	for (const std::string& needed : info.needed) {
		bool known = false;
		// rfind from position 0 matches only at the start, which lets a version suffix through:
		// "libc.so.6" passes by "libc.so".
		for (const std::string& prefix : allowed)
			known = known || needed.rfind(prefix, 0) == 0;
		EXPECT_TRUE(known) << needed;
		kit = kit || needed.rfind("libzedizazi-kit.so", 0) == 0;
	}
	EXPECT_TRUE(kit);
}
