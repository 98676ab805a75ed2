#pragma once

void RunDotPictureWave();
