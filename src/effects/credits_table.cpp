/*
 * Builds the credits list at compile time. Word turns each literal into a length and a fixed
 * character array, and the 65 results stand in the order the show counts them. CreditsTable makes
 * the list available to the burning credits, which index it from 1.
 */
#include "effects/credits_table.h"

#include <string_view>

namespace {

consteval CreditWord Word(std::string_view s) {
  // Reaching a throw during compile-time evaluation is an error, so a word that is too long stops
  // the build.
  if (s.size() > kCreditMaxLength) throw "a credit word has at most nine characters";
  // The empty braces zero the array: "MARO" gets length 4 and five zero bytes. A nine-character
  // word has no terminator, so readers must go by the length.
  CreditWord w{static_cast<uint8_t>(s.size()), {}};
  for (size_t i = 0; i < s.size(); ++i) w.text[i] = s[i];
  return w;
}

// The handles and names are the crew's and their friends'; each has the
// length its slot was drawn for, so every word lands where the show expects it.
constexpr CreditsList kCredits = {{
    Word("<CODE>"),    Word("MARO"),      Word("QUILON"),   Word("DRAK"),     Word("<GFX>"),
    Word("VESPERA"),   Word("<OBJECTS>"), Word("DUSKY"),    Word("<SOUND>"),  Word("TARNIK"),
    Word("<SYSOP>"),   Word("PERHAPS?"),  Word("ZORBO"),    Word("OF"),       Word("GLIMVALE"),
    Word("BBS"),       Word("<SPECIAL>"), Word("<THANX>"),  Word("KRONTAL"),  Word("ORBIVANE!"),
    Word("SILVERTOE"), Word("JAX"),       Word("<GREETS>"), Word("VORTEXA"),  Word("GLOOMY"),
    Word("TAPIRS"),    Word("NOVUSK"),    Word("QWARTZ"),   Word("ELBRONE"),  Word("KELDAVIK"),
    Word("MYRIDON"),   Word("PIXELMOTH"), Word("DRONAX"),   Word("SOME"),     Word("PERSONAL"),
    Word("GREETS"),    Word("GOTO"),      Word("BLIXO"),    Word("TOMBAR"),   Word("ZUK"),
    Word("KIRO"),      Word("MELKORN"),   Word("SPRUX"),    Word("VANDERAX"), Word("OBLONG"),
    Word("GRUMLI"),    Word("TORKA"),     Word("WIXEL"),    Word("CORVANTE"), Word("SLOANY"),
    Word("BRISKET"),   Word("YORVA"),     Word("KUDZO"),    Word("JERO"),     Word("MOLTENBAY"),
    Word("AND"),       Word("AT LEAST"),  Word("TORBY"),    Word("SORRY"),    Word("IF WE"),
    Word("FORGOT"),    Word("Y O U"),     Word("AND NOW"),  Word("THE END"),  Word(""),
}};

}  // namespace

// The header's extern declaration gives this const external linkage; without it the name would be
// local to this source file.
const CreditsList CreditsTable = kCredits;
