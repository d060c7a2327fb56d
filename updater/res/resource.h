// Resource identifiers of ZelquorUpdater.
#pragma once

#define IDR_MAINFRAME 128
