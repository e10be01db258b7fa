#pragma once
// Taglines: the sayings the message base adds below a saved message. The
// global database is data/taglines.dat, a caller's own data/taglines_<index>.dat,
// one tagline a line. The caller picks one from a lightbar list (template
// "taglines"), or one is drawn at random from either database.
//
// Several nodes share a database: adding appends a line, deleting removes
// one line from the file as it stands, both under an exclusive hold, so no
// change of another node and no line the list did not show is lost.

#include <cstdint>
#include <string>
#include <vector>

class TBBSCore;

namespace tagline {

constexpr int32_t MaxItems = 5000;  // the list shows at most this many
constexpr std::size_t Width = 75;   // a list item keeps this much of a line

// data folder + "taglines.dat" or "taglines_<PermIdx>.dat".
std::string FileName(bool Personal, int32_t PermIdx);
// The list's items: each line cut to Width, trimmed, blank ones skipped,
// at most MaxItems. With Create a missing file is made empty (never
// emptied when it exists).
std::vector<std::string> Load(const std::string& File, bool Create);
// Appends Text as a line, creating the file when missing. False on failure.
bool Append(const std::string& File, const std::string& Text);
// Removes the line shown as item Number (its place among the loaded items)
// when it still shows Text, else the first line that does; every other
// line stays byte for byte. False when no line shows Text or on failure.
bool Remove(const std::string& File, int32_t Number, const std::string& Text);

// The tagline the caller's setting picks (0 the list, 2 global, 3 personal
// at random; 1 and anything else nothing). Settings above 3 become 0.
std::string CHOOSE(TBBSCore& Session);

}  // namespace tagline
