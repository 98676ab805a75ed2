#include "driver/end_screen.h"

// Our own title drawing in block characters, then the closing words.
const EndScreenLine EndScreen[13] = {
    {78, "\xC9""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xBB"""},
    {78, "\xBA""              \xDB""   \xDB""   \xDB""\xDB""\xDB""   \xDB""\xDB""\xDB""\xDB""   \xDB""   \xDB""   \xDB""\xDB""\xDB""   \xDB""   \xDB""  \xDB""\xDB""\xDB""\xDB""\xDB""               \xBA"""},
    {78, "\xBA""              \xDB""   \xDB""  \xDB""   \xDB""  \xDB""   \xDB""  \xDB""  \xDB""   \xDB""   \xDB""  \xDB""\xDB""  \xDB""    \xDB""                 \xBA"""},
    {78, "\xBA""              \xDB""   \xDB""  \xDB""   \xDB""  \xDB""\xDB""\xDB""\xDB""   \xDB""\xDB""\xDB""    \xDB""\xDB""\xDB""\xDB""\xDB""  \xDB"" \xDB"" \xDB""    \xDB""                 \xBA"""},
    {78, "\xBA""               \xDB"" \xDB""   \xDB""   \xDB""  \xDB""  \xDB""   \xDB""  \xDB""   \xDB""   \xDB""  \xDB""  \xDB""\xDB""    \xDB""                 \xBA"""},
    {78, "\xBA""                \xDB""     \xDB""\xDB""\xDB""   \xDB""   \xDB""  \xDB""   \xDB""  \xDB""   \xDB""  \xDB""   \xDB""    \xDB""                 \xBA"""},
    {78, "\xBA""                                                                            \xBA"""},
    {78, "\xC8""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xCD""\xBC"""},
    {78, "   ZELTRAX ][ thanks you for watching the preview of VORKANT, our first demo. "},
    {78, "   Code Maro, Quilon & Drak \xB3"" Graphics Vespera \xB3"" Objects Dusky \xB3"" Music Tarnik "},
    {78, "   The full demo is coming up soon. Keep your sound card warm, your VGA cool. "},
    {78, "   Greetings to every crew that still codes for the love of the machine.      "},
    {78, "   Write to us on the GLIMVALE BBS, node 2, any night after eleven.           "},
};
