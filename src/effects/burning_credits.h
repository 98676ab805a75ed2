#pragma once

void RunBurningCredits();
