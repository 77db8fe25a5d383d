// The module as a VST3 host first meets it: its exported entry points and its factory, read
// with the SDK's interface headers alone (interface IDs come from the headers' inline TUIDs).
#include <gtest/gtest.h>

#include <pluginterfaces/base/ipluginbase.h>

#include "ModuleBinary.h"

#include <dlfcn.h>
#include <elf.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
    using namespace Steinberg;

    // Read once during static initialisation, before any test runs; the export test and the suite
    // set-up both load this same path.
    const std::filesystem::path moduleBinary = readModuleBinaryPath();

    // Packs four characters into one 32-bit word with the first character in the top byte, so
    // "ABCD" gives 0x41424344; it is constexpr so it can feed INLINE_UID in the constant table
    // below.
    constexpr uint32 fourCharCode (const char (&code)[5])
    {
        // Each char goes through uint8 first so that a byte above 0x7F is not sign-extended into
        // the higher bits.
        return (uint32 (uint8 (code[0])) << 24) | (uint32 (uint8 (code[1])) << 16)
             | (uint32 (uint8 (code[2])) << 8) | uint32 (uint8 (code[3]));
    }

    // Names of the symbols that the module's dynamic symbol table defines for other objects.
    std::vector<std::string> readExportedSymbols (const std::filesystem::path& path)
    {
        std::error_code error;
        // A missing or unreadable file gives an empty list instead of throwing, so the export test
        // fails on its comparison rather than aborting.
        const auto size = std::filesystem::file_size (path, error);
        if (error)
            return {};

        // The whole binary is held in memory, and every header, section and symbol read below is
        // bounds-checked against this buffer.
        std::vector<char> bytes (size);
        std::ifstream (path, std::ios::binary).read (bytes.data(), (std::streamsize) bytes.size());

        // True when the range from offset to offset + size lies inside the buffer; offset is
        // checked first and size is compared with bytes.size() - offset, so huge header values
        // cannot overflow offset + size.
        const auto fits = [&bytes] (uint64_t offset, uint64_t size) { return offset <= bytes.size() && size <= bytes.size() - offset; };

        Elf64_Ehdr header {};
        if (! fits (0, sizeof header))
            return {};

        // memcpy rather than a pointer cast, because the byte buffer gives no alignment guarantee
        // for the ELF structs.
        std::memcpy (&header, bytes.data(), sizeof header);
        // Only 64-bit ELF files with the standard section header size are read; anything else, or
        // a section table that runs past the end of the file, yields no symbols.
        if (std::memcmp (header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64
            || header.e_shentsize != sizeof (Elf64_Shdr) || ! fits (header.e_shoff, uint64_t (header.e_shnum) * sizeof (Elf64_Shdr)))
            return {};

        std::vector<Elf64_Shdr> sections (header.e_shnum);
        std::memcpy (sections.data(), bytes.data() + header.e_shoff, sections.size() * sizeof (Elf64_Shdr));

        std::vector<std::string> names;

        for (const auto& section : sections)
        {
            // Only dynamic symbol tables are read; sh_link names the string table that holds their
            // names, and a link outside the section list or a table beyond the file is skipped.
            if (section.sh_type != SHT_DYNSYM || section.sh_link >= sections.size() || ! fits (section.sh_offset, section.sh_size))
                continue;

            const auto& strings = sections[section.sh_link];
            if (! fits (strings.sh_offset, strings.sh_size))
                continue;

            // Starts at the second entry because entry zero of an ELF symbol table is the reserved
            // null symbol; the loop condition drops a trailing partial entry.
            for (uint64_t offset = sizeof (Elf64_Sym); offset + sizeof (Elf64_Sym) <= section.sh_size; offset += sizeof (Elf64_Sym))
            {
                Elf64_Sym symbol {};
                std::memcpy (&symbol, bytes.data() + section.sh_offset + offset, sizeof symbol);

                const auto binding = ELF64_ST_BIND (symbol.st_info);
                const auto visibility = ELF64_ST_VISIBILITY (symbol.st_other);

                // A symbol counts as exported only when it is defined in this object, is not local
                // and is neither hidden nor internal; a name offset outside the string table is
                // skipped.
                if (symbol.st_shndx == SHN_UNDEF || binding == STB_LOCAL || visibility == STV_HIDDEN || visibility == STV_INTERNAL
                    || symbol.st_name >= strings.sh_size)
                    continue;

                const auto* name = bytes.data() + strings.sh_offset + symbol.st_name;
                // strnlen stops at the end of the string table, so a name without a terminator
                // cannot be read past it.
                names.emplace_back (name, strnlen (name, strings.sh_size - symbol.st_name));
            }
        }

        // Sorted so the result can be compared with an alphabetical list whatever the table order.
        std::sort (names.begin(), names.end());
        return names;
    }

    // The SDK's wide strings are NUL-terminated 16-bit arrays; copying them into std::u16string
    // lets the tests compare them with u"" literals.
    std::u16string fromUnicode (const char16* text)
    {
        return std::u16string (reinterpret_cast<const char16_t*> (text));
    }

    // Deleter that gives back a reference with release() instead of deleting, since the object's
    // lifetime belongs to its reference count.
    template <typename Interface>
    struct Released
    {
        void operator() (Interface* object) const { object->release(); }
    };

    // Owning pointer for an interface from queryInterface, which hands it out with one added
    // reference; leaving scope releases that reference.
    template <typename Interface>
    using ComPtr = std::unique_ptr<Interface, Released<Interface>>;

    // The module loaded as a Linux VST3 host loads it: ModuleEntry with the library handle, then
    // the factory; the factory is released and ModuleExit called before the library is closed.
    class VstModuleFactory : public ::testing::Test
    {
    protected:
        // Runs once for the whole suite, so every test shares one loaded module and factory. An
        // ASSERT failure returns early and leaves the later statics null or false, which
        // TearDownTestSuite checks.
        static void SetUpTestSuite()
        {
            library = dlopen (moduleBinary.c_str(), RTLD_NOW | RTLD_LOCAL);
            ASSERT_NE (library, nullptr) << dlerror();

            using ModuleEntryFunction = bool (*) (void*);
            using FactoryFunction = IPluginFactory* (*)();

            const auto moduleEntry = reinterpret_cast<ModuleEntryFunction> (dlsym (library, "ModuleEntry"));
            const auto getPluginFactory = reinterpret_cast<FactoryFunction> (dlsym (library, "GetPluginFactory"));
            ASSERT_NE (moduleEntry, nullptr);
            ASSERT_NE (getPluginFactory, nullptr);

            // entered is set only after ModuleEntry reports success, so teardown calls ModuleExit
            // only when a matching entry happened.
            ASSERT_TRUE (moduleEntry (library));
            entered = true;
            factory = getPluginFactory();
            ASSERT_NE (factory, nullptr);
        }

        // Each test stops here when the suite set-up got no factory, so no test body dereferences
        // a null factory.
        void SetUp() override
        {
            ASSERT_NE (factory, nullptr) << "the module gave no factory";
        }

        // Undoes SetUpTestSuite in reverse: the factory reference goes first, then ModuleExit,
        // then the library handle, so no module code is called after it is unloaded.
        static void TearDownTestSuite()
        {
            if (factory != nullptr)
                factory->release();

            if (entered)
            {
                const auto moduleExit = reinterpret_cast<bool (*)()> (dlsym (library, "ModuleExit"));
                EXPECT_TRUE (moduleExit != nullptr && moduleExit());
            }

            if (library != nullptr)
                dlclose (library);

            // The statics are reset so that a repeated run of the suite in the same process starts
            // from nothing.
            factory = nullptr;
            entered = false;
            library = nullptr;
        }

        // Asks the factory for another interface by ID; an unsupported ID gives an empty pointer,
        // which the caller checks.
        template <typename Interface>
        static ComPtr<Interface> query (const TUID iid)
        {
            void* object = nullptr;
            if (factory->queryInterface (iid, &object) != kResultOk)
                return nullptr;

            return ComPtr<Interface> (static_cast<Interface*> (object));
        }

        // Shared by all tests in the suite; set in SetUpTestSuite and cleared in
        // TearDownTestSuite.
        static inline void* library = nullptr;
        static inline bool entered = false;
        static inline IPluginFactory* factory = nullptr;
    };

    // One class the factory must list: its category and its class ID.
    struct ExpectedClass
    {
        const char* category;
        TUID cid;
    };

    // Order matters: entry 0 is matched against factory class index 0 and entry 1 against index 1.
    const ExpectedClass expectedClasses[] {
        { "Audio Module Class",
          INLINE_UID (0xABCDEF01, 0x9182FAEB, fourCharCode ("Manu"), fourCharCode ("OSTV")) },
        { "Component Controller Class",
          INLINE_UID (0xABCDEF01, 0x1234ABCD, fourCharCode ("Manu"), fourCharCode ("OSTV")) },
    };
}

TEST (VstModule, BundleExportsOnlyTheFactoryAndTheModuleEntryPoints)
{
    // Checks the bundle layout around the binary; the directory between Contents and the binary
    // itself is not checked.
    EXPECT_EQ (moduleBinary.filename(), "Ostravelle.so");
    EXPECT_EQ (moduleBinary.parent_path().parent_path().filename(), "Contents");
    EXPECT_EQ (moduleBinary.parent_path().parent_path().parent_path().filename(), "Ostravelle.vst3");

    // Already in sorted order, matching the sort in readExportedSymbols; any further exported
    // symbol makes the lists differ.
    const std::vector<std::string> expected { "GetPluginFactory", "ModuleEntry", "ModuleExit" };
    EXPECT_EQ (readExportedSymbols (moduleBinary), expected);
}

TEST_F (VstModuleFactory, FactoryNamesTheVendorWithUnicodeStrings)
{
    PFactoryInfo info;
    ASSERT_EQ (factory->getFactoryInfo (&info), kResultOk);

    EXPECT_STREQ (info.vendor, "Tamsel Sound");
    EXPECT_STREQ (info.url, "");
    EXPECT_STREQ (info.email, "");
    // Equality, not a bit test: the unicode flag must be the only flag set.
    EXPECT_EQ (info.flags, PFactoryInfo::kUnicode);
}

TEST_F (VstModuleFactory, FactoryOffersTheComponentAndTheControllerClass)
{
    // Both are needed, since each class below is read through all three factory versions.
    const auto factory2 = query<IPluginFactory2> (IPluginFactory2_iid);
    const auto factory3 = query<IPluginFactory3> (IPluginFactory3_iid);
    ASSERT_NE (factory2, nullptr);
    ASSERT_NE (factory3, nullptr);

    // Exactly two classes, so the fixed loop bound below covers every one of them.
    ASSERT_EQ (factory->countClasses(), 2);

    for (int32 index = 0; index < 2; ++index)
    {
        const auto& expected = expectedClasses[index];
        SCOPED_TRACE (expected.category);

        PClassInfo info;
        ASSERT_EQ (factory->getClassInfo (index, &info), kResultOk);
        EXPECT_EQ (std::memcmp (info.cid, expected.cid, sizeof (TUID)), 0);
        EXPECT_EQ (info.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ (info.category, expected.category);
        EXPECT_STREQ (info.name, "Ostravelle");

        PClassInfo2 info2;
        ASSERT_EQ (factory2->getClassInfo2 (index, &info2), kResultOk);
        EXPECT_EQ (std::memcmp (info2.cid, expected.cid, sizeof (TUID)), 0);
        EXPECT_EQ (info2.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ (info2.category, expected.category);
        EXPECT_STREQ (info2.name, "Ostravelle");
        EXPECT_EQ (info2.classFlags, 0u);
        EXPECT_STREQ (info2.subCategories, "Fx|Fx|Dynamics");
        EXPECT_STREQ (info2.vendor, "Tamsel Sound");
        EXPECT_STREQ (info2.version, "2.4.0");
        EXPECT_STREQ (info2.sdkVersion, "VST 3.8.0");

        // The unicode variant keeps category and subCategories as 8-bit strings and turns name,
        // vendor and the versions into 16-bit strings, hence the mix of EXPECT_STREQ and
        // fromUnicode.
        PClassInfoW infoW;
        ASSERT_EQ (factory3->getClassInfoUnicode (index, &infoW), kResultOk);
        EXPECT_EQ (std::memcmp (infoW.cid, expected.cid, sizeof (TUID)), 0);
        EXPECT_EQ (infoW.cardinality, PClassInfo::kManyInstances);
        EXPECT_STREQ (infoW.category, expected.category);
        EXPECT_EQ (fromUnicode (infoW.name), u"Ostravelle");
        EXPECT_EQ (infoW.classFlags, 0u);
        EXPECT_STREQ (infoW.subCategories, "Fx|Fx|Dynamics");
        EXPECT_EQ (fromUnicode (infoW.vendor), u"Tamsel Sound");
        EXPECT_EQ (fromUnicode (infoW.version), u"2.4.0");
        EXPECT_EQ (fromUnicode (infoW.sdkVersion), u"VST 3.8.0");
    }
}
