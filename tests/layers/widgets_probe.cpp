// A library that depends on Qt Widgets: the layer check must refuse it.
#include <QWidget>

QWidget* layerProbeWidget() { return new QWidget; }
