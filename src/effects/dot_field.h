#pragma once

void RunDotField();
