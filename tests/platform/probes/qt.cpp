// Must not compile against the program's libraries: Qt stays below the platform.
#include <QWidget>
