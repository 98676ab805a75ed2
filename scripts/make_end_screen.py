#!/usr/bin/env python3
# Writes src/driver/end_screen.cpp: the block-letter title in a double frame
# and the closing words, 13 lines of exactly 78 code page 437 characters.
# Run from the top folder; prints the result as the terminal shows it.
font = {
'V':["#   #","#   #","#   #"," # # ","  #  "],
'O':[" ### ","#   #","#   #","#   #"," ### "],
'R':["#### ","#   #","#### ","#  # ","#   #"],
'K':["#   #","#  # ","###  ","#  # ","#   #"],
'A':[" ### ","#   #","#####","#   #","#   #"],
'N':["#   #","##  #","# # #","#  ##","#   #"],
'T':["#####","  #  ","  #  ","  #  ","  #  "],
}
word="VORKANT"
rows=[]
for r in range(5):
    s="   ".join(font[c][r] for c in word)
    rows.append(s)
w=len(rows[0])
# The logo stands out of the screen, lit from the left: the letter faces in
# full blocks, their right-hand sides in dark shade, and the shadow they cast
# down and to the right in light shade.
grid=[list(" "*(w+3)) for _ in range(6)]
face=lambda r,c: 0<=r<5 and 0<=c<w and rows[r][c]=='#'
for r in range(6):
    for c in range(w+3):
        if face(r,c): grid[r][c]='\xdb'
        elif face(r,c-1): grid[r][c]='\xb2'
        elif face(r-1,c-1) or face(r-1,c-2): grid[r][c]='\xb0'
title=["".join(g) for g in grid]
lines=[]
lines.append('\xc9'+'\xcd'*76+'\xbb')
for t in title:
    pad=76-len(t); l=pad//2
    lines.append('\xba'+' '*l+t+' '*(pad-l)+'\xba')
lines.append('\xc8'+'\xcd'*76+'\xbc')
text=[
"   ZELTRAX ][ thanks you for watching the preview of VORKANT, our first demo.",
"   Code Maro, Quilon & Drak \xb3 Graphics Vespera \xb3 Objects Dusky \xb3 Music Tarnik",
"   The full demo is coming up soon. Keep your sound card warm, your VGA cool.",
"   Greetings to every crew that still codes for the love of the machine.",
"   Write to us on the GLIMVALE BBS, node 2, any night after eleven.",
]
for t in text:
    assert len(t)<=78, (len(t), t)
    lines.append(t.ljust(78))
assert len(lines)==13, len(lines)
for l in lines: assert len(l)==78, len(l)
def cstr(l):
    out=''
    for ch in l:
        o=ord(ch)
        if o<128 and ch not in '"\\': out+=ch
        else: out+='\\%03o'%o
    return out
with open('src/driver/end_screen.cpp','w') as f:
    f.write('#include "driver/end_screen.h"\n\n')
    f.write('// Our own title drawing in block characters, then the closing words.\n')
    f.write('// clang-format off\n')
    f.write('const EndScreenLine EndScreen[13] = {\n')
    for l in lines:
        f.write('    {78, "%s"},\n'%cstr(l))
    f.write('};\n')
    f.write('// clang-format on\n')
# preview in utf-8
for l in lines: print(l.encode('latin1').decode('cp437'))
