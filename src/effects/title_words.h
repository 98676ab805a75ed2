#pragma once

void RunTitleWords();
