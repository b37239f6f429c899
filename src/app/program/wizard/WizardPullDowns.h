#pragma once
// The device and channel fillers of the sound engine work on any
// LPullDownControls: the wizard's pages lend them their pull-down lists as
// the preference pages do.

#include "app/program/preferences/WindowPullDowns.h"

using WizardPullDowns = WindowPullDowns;
