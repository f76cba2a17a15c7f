// Functions of launcher parts that are not in this tree yet; pending_parts.cpp holds
// stand-ins until the parts land (then their own headers replace this one).
#pragma once

void showSplashScreen(int show);
