/*
 * Matches typed names against a list and words a hint when none fits. findName does the lookup;
 * nearestNames ranks the candidates by edit distance, and didYouMean turns its result into text to
 * append to an error message.
 */
#include "tools/render/NameMatch.h"

#include <algorithm>
#include <vector>

namespace corvane
{
namespace
{
// Levenshtein distance in lower case, keeping a single row of the table: "gian" against "gain" is
// 2, two substitutions.
int editDistance (const juce::String& a, const juce::String& b)
{
    const auto s = a.toLowerCase(), t = b.toLowerCase();
    const int n = s.length(), m = t.length();
    std::vector<int> row ((size_t) m + 1);
    for (int j = 0; j <= m; ++j)
        row[(size_t) j] = j;
    for (int i = 1; i <= n; ++i)
    {
        int diagonal = row[0];
        row[0] = i;
        for (int j = 1; j <= m; ++j)
        {
            // Saved before being overwritten, as it is the diagonal of the next column.
            const int above = row[(size_t) j];
            row[(size_t) j] = std::min ({ above + 1, row[(size_t) j - 1] + 1, diagonal + (s[i - 1] == t[j - 1] ? 0 : 1) });
            diagonal = above;
        }
    }
    return row[(size_t) m];
}
} // namespace

int findName (const juce::StringArray& names, const juce::String& typed)
{
    const int exact = names.indexOf (typed);
    return exact >= 0 ? exact : names.indexOf (typed, true);
}

juce::StringArray nearestNames (const juce::StringArray& names, const juce::String& typed)
{
    // Near enough: a third of the letters wrong (at least two), or one name inside the other.
    const int allowed = std::max (2, typed.length() / 3);
    std::vector<std::pair<int, juce::String>> near;
    for (const auto& name : names)
    {
        const int d = editDistance (name, typed);
        // Containment needs three typed letters, as one or two would match too many names. It also
        // caps the distance: "Hall" is 6 edits from "Large Hall" but ranks as 2.
        const bool contains = typed.length() >= 3 && (name.containsIgnoreCase (typed) || typed.containsIgnoreCase (name));
        if (d <= allowed || contains)
            near.emplace_back (contains ? std::min (d, allowed) : d, name);
    }
    // Stable, so equally near names keep the list's order.
    std::stable_sort (near.begin(), near.end(), [] (const auto& x, const auto& y) { return x.first < y.first; });
    juce::StringArray result;
    for (size_t i = 0; i < near.size() && i < 3; ++i)
        result.add (near[i].second);
    return result;
}

juce::String didYouMean (const juce::StringArray& suggestions)
{
    if (suggestions.isEmpty())
        return {};
    juce::String text = "; did you mean ";
    for (int i = 0; i < suggestions.size(); ++i)
    {
        if (i > 0)
            text << (i == suggestions.size() - 1 ? " or " : ", ");
        text << "'" << suggestions[i] << "'";
    }
    return text + "?";
}
} // namespace corvane
