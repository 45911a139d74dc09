// Names of format tags: the built-in table, then the compression manager.
#include "support.h"

using namespace fi;

namespace {

std::string Name(WORD tag)
{
    char buffer[FORMAT_TAG_NAME_SIZE];
    memset(buffer, '#', sizeof buffer);
    return FormatTagName(tag, buffer);
}

// What the compression manager itself answers for a tag, "" when it does not know it.
std::string ManagerName(WORD tag)
{
    ACMFORMATTAGDETAILS details{};
    details.cbStruct = sizeof details;
    details.dwFormatTag = tag;
    if (acmFormatTagDetails(nullptr, &details, ACM_FORMATTAGDETAILSF_FORMATTAG) != 0)
        return "";
    return std::string(details.szFormatTag, strnlen(details.szFormatTag, sizeof details.szFormatTag));
}

TEST(FormatTagName, TableEntries)
{
    struct Case {
        WORD tag;
        const char *name;
    } cases[] = {
        {0x0000, "?"},  // the one entry that is not a codec name
        {0x0001, "PCM"},
        {0x0002, "MS-ADPCM"},
        {0x0008, "DTS"},
        {0x0010, "OKI-ADPCM"},
        {0x0032, "MSN Audio"},
        {0x0055, "MPEG Layer3"},
        {0x0064, "G726 ADPCM"},  // and 0x0140 without the space
        {0x0140, "G726ADPCM"},
        {0x0069, "Voxware BYTE-Aligned"},
        {0x00A0, "Malden Phonytalk"},
        {0x0130, "Sipro Lab ACEPLNET"},
        {0x0203, "CreativeFASTSPEECH10"},
        {0x1500, "soundspace musicompress"},
        {0x2000, "DVM"},
        {0x674F, "OggVorbis mode1"},
        {0x6750, "OggVorbis mode2"},
        {0x6751, "OggVorbis mode3"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(Name(c.tag), c.name) << std::hex << c.tag;
}

// Tags in the table's gaps and beyond it go to the compression manager: its name when a
// codec knows the tag (the table never hides it), else "unknown".
TEST(FormatTagName, TagsOutsideTheTableAskTheCompressionManager)
{
    int named = 0;
    for (WORD tag : {0x0009, 0x000F, 0x0043, 0x004F, 0x0045, 0x0161, 0x00FF, 0x0670, 0x7A21, 0xFFFF}) {
        std::string manager = ManagerName(tag);
        EXPECT_EQ(Name(tag), manager.empty() ? "unknown" : manager) << std::hex << tag;
        named += !manager.empty();
    }
    EXPECT_GT(named, 0) << "no gap tag had a codec; the manager path went untested";
    EXPECT_EQ(Name(0x0009), "unknown");
}

}  // namespace
