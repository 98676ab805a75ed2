/*
 * Declares the opening, which returns after 0:07.00 with page 0 cleared.
 */
#pragma once

void RunIntro();
