// The Linux edition's system summary: parsing os-release and cpuinfo, and
// the facts of this machine against uname and nproc.
#include <gtest/gtest.h>

#include <sys/utsname.h>
#include <unistd.h>

#include "console/linux_summary.h"

namespace {

TEST(LinuxSummary, OsReleasePrettyName)
{
    struct Case {
        const char* text;
        const char* expected;  // null: none
    };
    const Case cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n", "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Alpine Linux v3.19'", "Alpine Linux v3.19"},
        {"PRETTY_NAME=Arch\\ Linux\n", "Arch Linux"},
        {"PRETTY_NAME=\"say \\\"hi\\\" \\$HOME \\n\"\n", "say \"hi\" $HOME \\n"},
        {"XPRETTY_NAME=\"no\"\n# PRETTY_NAME=\"no\"\n", nullptr},
        {"PRETTY_NAME=\"\"\n", nullptr},
        {"", nullptr},
        {"PRETTY_NAME=\"Fedora Linux 39 (Workstation Edition)\"\r\n", "Fedora Linux 39 (Workstation Edition)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<std::string> name = OsReleasePrettyName(c.text);
        if (!c.expected) {
            EXPECT_FALSE(name.has_value()) << *name;
        } else {
            EXPECT_EQ(name.value_or("(none)"), c.expected);
        }
    }
}

TEST(LinuxSummary, CpuInfoModelOfEachArchitecture)
{
    struct Case {
        const char* text;
        const char* expected;
    };
    const Case cases[] = {
        {"processor\t: 0\nvendor_id\t: AuthenticAMD\nmodel name\t: AMD EPYC 7B13\nprocessor\t: 1\nmodel name\t: other\n",
         "AMD EPYC 7B13"},
        {"Processor\t: ARMv7 Processor rev 4 (v7l)\nprocessor\t: 0\n", "ARMv7 Processor rev 4 (v7l)"},
        {"processor\t: 0\ncpu\t\t: POWER9 (architected), altivec supported\n", "POWER9 (architected), altivec supported"},
        {"system type\t: MT7621\ncpu model\t: MIPS 1004Kc V2.15\n", "MIPS 1004Kc V2.15"},
        {"processor\t: 0\nhart\t\t: 0\nisa\t\t: rv64imafdc\nuarch\t\t: sifive,u74-mc\n", "sifive,u74-mc"},
        {"cpu\t: generic\nmodel name\t: preferred\n", "preferred"},
        {"processor\t: 0\nBogoMIPS\t: 48.00\nmodel name\t:\n", nullptr},
        {"", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::optional<std::string> model = CpuInfoModel(c.text);
        if (!c.expected) {
            EXPECT_FALSE(model.has_value()) << *model;
        } else {
            EXPECT_EQ(model.value_or("(none)"), c.expected);
        }
    }
}

TEST(LinuxSummary, ThisMachine)
{
    const std::vector<SummaryFact> facts = ReadLinuxSummary();
    ASSERT_EQ(facts.size(), 6u);
    const char* names[] = {"HOSTNAME", "OS", "KERNEL", "NUMBER_OF_PROCESSORS", "ARCHITECTURE", "PROCESSOR"};
    for (size_t i = 0; i < 6; ++i) EXPECT_EQ(facts[i].name, names[i]);
    struct utsname system;
    ASSERT_EQ(uname(&system), 0);
    EXPECT_EQ(facts[0].value.value_or(""), system.nodename);
    EXPECT_EQ(facts[2].value.value_or(""), system.release);
    EXPECT_EQ(facts[3].value.value_or(""), std::to_string(sysconf(_SC_NPROCESSORS_ONLN)));
    EXPECT_EQ(facts[4].value.value_or(""), system.machine);
    if (access("/etc/os-release", R_OK) == 0 || access("/usr/lib/os-release", R_OK) == 0) {
        EXPECT_TRUE(facts[1].value.has_value());
    }
}

}  // namespace
