// Names of WAVE format tags for the Detail dialog: a fixed table of the registered tags,
// then the compression manager for tags the table does not list.
#include "fileinfo/fileinfo.h"

#include <cstring>

namespace {

// Turns a WAVE format tag into text to show. FormatTagName first runs a binary search over a
// constant table sorted by tag, and only on a miss asks the compression manager, whose library is
// loaded and released within that one call. A hit returns a pointer to a constant string, while a
// name from the manager is copied into the caller's buffer. Nothing is cached, so each lookup of
// an unlisted tag loads the library again.
struct TagName {
    WORD tag;
    const char *name;
};

// Sorted by tag.  Tag 0 is the only entry that is not a codec name.  0x0064 and 0x0140
// are two different registrations whose names differ only by the space.
const TagName TagNames[] = {
    {0x0000, "?"},
    {0x0001, "PCM"},
    {0x0002, "MS-ADPCM"},
    {0x0003, "IEEE-FLOAT"},
    {0x0004, "VSELP"},
    {0x0005, "IBM-CSVD"},
    {0x0006, "CCITT-A-Law"},
    {0x0007, "CCITT-u-Law"},
    {0x0008, "DTS"},
    {0x0010, "OKI-ADPCM"},
    {0x0011, "IMA-ADPCM"},
    {0x0012, "MediaSpace-ADPCM"},
    {0x0013, "Sierra-ADPCM"},
    {0x0014, "G.723-ADPCM"},
    {0x0015, "DIGISTD"},
    {0x0016, "DIGIFIX"},
    {0x0017, "Dialogic-OKI-ADPCM"},
    {0x0018, "MediaVision-ADPCM"},
    {0x0019, "CU-CODEC"},
    {0x0020, "YAMAHA-ADPCM"},
    {0x0021, "SONARC"},
    {0x0022, "TrueSpeech"},
    {0x0023, "ECHOSC1"},
    {0x0024, "AF36"},
    {0x0025, "APTX"},
    {0x0026, "AF10"},
    {0x0027, "PROSODY-1612"},
    {0x0028, "LRC"},
    {0x0030, "DOLBY AC2"},
    {0x0031, "GSM 6.10"},
    {0x0032, "MSN Audio"},
    {0x0033, "ANTEX-ADPCM"},
    {0x0034, "CONTROL-RES VQLPC"},
    {0x0035, "DIGIREAL"},
    {0x0036, "DIGIADPCM"},
    {0x0037, "CONTROL-RES CR10"},
    {0x0038, "NMS-VBXADPCM"},
    {0x0039, "CS-IMA-ADPCM"},
    {0x003A, "ECHOSC3"},
    {0x003B, "ROCKWELL-ADPCM"},
    {0x003C, "ROCKWELL-DIGITALK"},
    {0x003D, "XEBEC"},
    {0x0040, "G.721-ADPCM"},
    {0x0041, "G.728-ADPCM"},
    {0x0042, "MS G.723"},
    {0x0050, "MPEG"},
    {0x0052, "RT24"},
    {0x0053, "PAC"},
    {0x0055, "MPEG Layer3"},
    {0x0059, "Lucent G723"},
    {0x0060, "Cirrus"},
    {0x0061, "ES PCM"},
    {0x0062, "Voxware"},
    {0x0063, "Canopus ATRAC"},
    {0x0064, "G726 ADPCM"},
    {0x0065, "G722 ADPCM"},
    {0x0067, "DSAT-DISPLAY"},
    {0x0069, "Voxware BYTE-Aligned"},
    {0x0070, "CELP"},
    {0x0071, "SBC-8"},
    {0x0072, "SBC-12"},
    {0x0073, "SBC-16"},
    {0x0074, "Voxware RT24"},
    {0x0075, "Voxware RT29"},
    {0x0076, "Voxware RT29HW"},
    {0x0077, "Voxware VR12"},
    {0x0078, "Voxware VR18"},
    {0x0079, "Voxware TQ40"},
    {0x0080, "Softsound"},
    {0x0081, "Voxware TQ60"},
    {0x0082, "MS RT24"},
    {0x0083, "G729A"},
    {0x0084, "MVI-MVI2"},
    {0x0085, "DF-G726"},
    {0x0086, "DF-GSM610"},
    {0x0088, "ISIAUDIO"},
    {0x0089, "ONLIVE"},
    {0x0091, "SBC24"},
    {0x0092, "DOLBY AC3 SPDIF"},
    {0x0093, "Mediasonic G723"},
    {0x0094, "PROSODY 8KBPS"},
    {0x0097, "ZyXEL ADPCM"},
    {0x0098, "Philips LPCBB"},
    {0x0099, "PACKED"},
    {0x00A0, "Malden Phonytalk"},
    {0x0100, "Phetorex ADPCM"},
    {0x0101, "IRAT"},
    {0x0111, "Vivo G723"},
    {0x0112, "Vivo SIREN"},
    {0x0123, "Digital G723"},
    {0x0125, "SANYO LD ADPCM"},
    {0x0130, "Sipro Lab ACEPLNET"},
    {0x0131, "Sipro Lab ACELP4800"},
    {0x0132, "Sipro Lab ACELP8V3"},
    {0x0133, "Sipro Lab G729"},
    {0x0134, "Sipro Lab G729A"},
    {0x0135, "Sipro Lab KELVIN"},
    {0x0140, "G726ADPCM"},
    {0x0150, "Qualcomm PUREVOICE"},
    {0x0151, "Qualcomm HALFRATE"},
    {0x0155, "TUBGSM"},
    {0x0160, "MS AUDIO1"},
    {0x0200, "Creative ADPCM"},
    {0x0202, "Creative FASTSPEECH8"},
    {0x0203, "CreativeFASTSPEECH10"},
    {0x0210, "UHER ADPCM"},
    {0x0220, "Quarterdeck"},
    {0x0230, "I-link VC"},
    {0x0240, "RAW SPORT"},
    {0x0250, "IPI HSX"},
    {0x0251, "IPI RPELP"},
    {0x0260, "CS2"},
    {0x0270, "SONY SCX"},
    {0x0300, "FM-TOWNS SND"},
    {0x0400, "BTV DIGITAL"},
    {0x0450, "QDesign MUSIC"},
    {0x0680, "VME VMPCM"},
    {0x0681, "TPC"},
    {0x1000, "OLI GSM"},
    {0x1001, "OLI ADPCM"},
    {0x1002, "OLI CELP"},
    {0x1003, "OLI SBC"},
    {0x1004, "OLI OPR"},
    {0x1100, "LH CODEC"},
    {0x1400, "Norris"},
    {0x1500, "soundspace musicompress"},
    {0x2000, "DVM"},
    {0x674F, "OggVorbis mode1"},
    {0x6750, "OggVorbis mode2"},
    {0x6751, "OggVorbis mode3"},
};

// Binary search, so it depends on the ascending order of TagNames: an entry added out of order can
// make itself or others unfindable. Returns a constant string the caller must not free, or null
// when the tag is not listed.
const char *TableName(WORD tag)
{
    // The candidates are the half-open range from lo up to but not including hi. For the unlisted
    // tag 0x0009 both ends meet at index 9, the entry for 0x0010, and the loop stops.
    size_t lo = 0, hi = sizeof TagNames / sizeof TagNames[0];
    while (lo < hi) {
        size_t mid = (lo + hi) / 2;
        if (TagNames[mid].tag == tag)
            return TagNames[mid].name;
        // Both branches leave mid out of the next range, so the range shrinks on every pass and
        // the loop ends.
        if (TagNames[mid].tag < tag)
            lo = mid + 1;
        else
            hi = mid;
    }
    return nullptr;
}

const int TagDetailsOrdinal = 30;  // acmFormatTagDetails in the manager's library

// The manager's name for `tag` into `buffer`; FALSE when there is no manager or it does
// not know the tag.  The library is loaded for this one lookup only.
BOOL ManagerName(WORD tag, LPSTR buffer)
{
    HINSTANCE library = LoadLibrary("MSACM.DLL");
    // LoadLibrary reports failure as a value below 32 in the 16-bit convention and as null in
    // Win32; this test covers both. There is nothing to free on this path.
    if ((UINT_PTR)library < 32)
        return FALSE;
    BOOL found = FALSE;
    // The function is looked up by ordinal, so MAKEINTRESOURCE passes the number in place of a
    // name string.
    FARPROC proc = GetProcAddress(library, MAKEINTRESOURCE(TagDetailsOrdinal));
    if (proc) {
        ACMFORMATTAGDETAILS details;
        memset(&details, 0, sizeof details);
        // The manager requires the structure's size to be set before the call; the remaining input
        // fields stay zero from the memset.
        details.cbStruct = sizeof details;
        details.dwFormatTag = tag;
        auto details_of = (ACMFORMATTAGDETAILSPROC)(void (*)())proc;
        // With this flag the manager searches by dwFormatTag, and the null driver handle lets it
        // choose a suitable driver itself. Zero means success.
        if (details_of(nullptr, &details, ACM_FORMATTAGDETAILSF_FORMATTAG) == 0) {
            // The manager's field need not be terminated.
            memcpy(buffer, details.szFormatTag, FORMAT_TAG_NAME_SIZE);
            buffer[FORMAT_TAG_NAME_SIZE - 1] = '\0';
            found = TRUE;
        }
    }
    // Reached whether or not the lookup worked, so every successful load is paired with a release.
    // The name is already in the caller's buffer, and proc must not be called after this.
    FreeLibrary(library);
    return found;
}

}  // namespace

// The buffer must hold FORMAT_TAG_NAME_SIZE bytes. It is written only when the manager supplies
// the name, so callers must use the returned pointer, not the buffer, and keep the buffer alive as
// long as that pointer.
LPCSTR FormatTagName(WORD tag, LPSTR buffer)
{
    if (const char *name = TableName(tag))
        return name;
    if (ManagerName(tag, buffer))
        return buffer;
    // The result is therefore never null, even for a tag that neither source knows.
    return "unknown";
}
