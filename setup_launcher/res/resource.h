// Resource identifiers of ZelquorInstaller.
#pragma once

#define IDR_MAINFRAME 128
