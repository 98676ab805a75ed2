#pragma once

void RunMorphCloud();
