// A long series on a plot of limited width: past two values per pixel column, each column is drawn as
// its lowest and highest value, which is all its pixels can show. Spikes stay, whatever their place.
#pragma once

#include <QList>
#include <QPointF>
#include <span>

namespace sfpui {

// Points (index, value) of `values`: every value while there are at most two per column, else for each
// of `columns` columns its lowest and highest value, at their own indexes and in their order.
QList<QPointF> columnExtremes(std::span<const double> values, int columns);

}  // namespace sfpui
