// Fixture of the layer check: a Qt Widgets header in the bookkeeping model.
#include <QPushButton>
