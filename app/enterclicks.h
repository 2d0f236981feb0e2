#pragma once

class QAbstractButton;

// Enter (the main key or the keypad's) clicks a focused button, as Space does. Qt's push
// buttons take it only in a dialog. A key held down clicks once, as with Space.
namespace EnterClicks {

void install(QAbstractButton *button);

}
