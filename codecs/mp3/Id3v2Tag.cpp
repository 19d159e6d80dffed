#include "codecs/mp3/Id3v2Tag.h"

#include <fcntl.h>
#include <linux/falloc.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "platform/files.h"

namespace id3v2 {

namespace {

constexpr size_t kPage = 4096;
// Padding a room keeps beyond the tag it was made for.
constexpr size_t kMargin = 1024;

// The ID3v2.2 names of the kinds the program sets.
const std::pair<const char*, const char*> kV22Names[] = {
    {"TALB", "TAL"}, {"TPE1", "TP1"}, {"COMM", "COM"}, {"TCOM", "TCM"}, {"TCOP", "TCR"},
    {"WXXX", "WXX"}, {"TENC", "TEN"}, {"TCON", "TCO"}, {"USLT", "ULT"}, {"TOPE", "TOA"},
    {"TIT2", "TT2"}, {"TRCK", "TRK"}, {"TYER", "TYE"},
};

// The name of an ID3v2.3 kind in tag's version; empty when it has none.
std::string NameIn(const Frames& tag, const std::string& kind) {
    if (tag.version == 2) {
        for (const auto& [v23, v22] : kV22Names)
            if (kind == v23) return v22;
        return std::string();
    }
    // ID3v2.4 keeps the year in the recording time; a tag that has a year
    // frame all the same keeps it there.
    if (tag.version == 4 && kind == "TYER") {
        for (const Frame& f : tag.list)
            if (f.id == "TYER") return "TYER";
        return "TDRC";
    }
    return kind;
}

// The place at which the file system can put grow zero bytes in one step
// so that they join the old tag's padding: a block boundary inside the
// room (or at its end) from which on the room holds only zeros, before the
// end of the file.  -1 when there is none.
off_t InsertPlace(int fd, size_t nOld, size_t grow) {
    struct stat st {};
    if (fstat(fd, &st) != 0) return -1;
    const size_t block = st.st_blksize > 0 ? static_cast<size_t>(st.st_blksize) : kPage;
    const size_t at = nOld / block * block;
    if (grow % block != 0 || static_cast<off_t>(at) >= st.st_size) return -1;
    std::vector<BYTE> rest(nOld - at);
    if (!rest.empty() && pread(fd, rest.data(), rest.size(), static_cast<off_t>(at)) != static_cast<ssize_t>(rest.size()))
        return -1;
    if (std::any_of(rest.begin(), rest.end(), [](BYTE b) { return b != 0; })) return -1;
    return static_cast<off_t>(at);
}

}  // namespace

size_t RoomFor(size_t nBytes) {
    return (nBytes + kMargin + kPage - 1) / kPage * kPage;
}

std::vector<BYTE> EmptyRoom(size_t nRoom) {
    return RenderTag(Frames(), nRoom);
}

void MarkEmptyUtf16Description(Frame* pFrame) {
    if ((pFrame->id != "COMM" && pFrame->id != "USLT") || pFrame->format) return;
    std::vector<BYTE>& d = pFrame->data;
    // Encoding, language, then the description's terminator at once.
    if (d.size() >= 6 && d[0] == 1 && d[4] == 0 && d[5] == 0) d.insert(d.begin() + 4, {0xFF, 0xFE});
}

void SetFrames(Frames* pTag, const std::vector<Frame>& ours, const std::vector<std::string>& kinds) {
    for (const std::string& kind : kinds) {
        const std::string name = NameIn(*pTag, kind);
        if (name.empty()) continue;
        const auto mine = std::find_if(ours.begin(), ours.end(), [&](const Frame& f) { return f.id == kind; });
        const auto old = std::find_if(pTag->list.begin(), pTag->list.end(), [&](const Frame& f) { return f.id == name; });
        if (mine == ours.end()) {
            if (old != pTag->list.end()) pTag->list.erase(old);
            continue;
        }
        Frame f = *mine;
        f.id = name;
        f.status = f.format = 0;
        if (old != pTag->list.end()) *old = std::move(f);
        else pTag->list.push_back(std::move(f));
    }
}

bool PutTag(int fd, const Frames& tag, size_t nOld, const std::function<bool()>& between) {
    auto go = [&] { return !between || between(); };
    const size_t need = RenderTag(tag, 0).size();
    if (need <= nOld) {
        const std::vector<BYTE> bytes = RenderTag(tag, nOld);
        return go() && WriteAllAt(fd, bytes.data(), bytes.size(), 0);
    }
    const size_t grow = RoomFor(need - nOld);
    const std::vector<BYTE> bytes = RenderTag(tag, nOld + grow);
    const off_t at = InsertPlace(fd, nOld, grow);
    if (at >= 0) {
        if (!go()) return false;
        // The old tag, then zeros, then all that followed it: the audio
        // never moves.
        if (fallocate(fd, FALLOC_FL_INSERT_RANGE, at, static_cast<off_t>(grow)) == 0)
            return go() && WriteAllAt(fd, bytes.data(), bytes.size(), 0);
    }
    return ReplaceFileHeadInSteps(fd, nOld, bytes.data(), bytes.size(), 1 << 20, between);
}

}  // namespace id3v2
