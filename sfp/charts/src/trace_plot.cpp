#include "trace_plot.h"

#include <QChart>
#include <QLineSeries>
#include <QPaintEngine>
#include <QPainter>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

// Above the chart's grid and axes, where its own series would be drawn, and below its legend.
constexpr qreal kTraceZValue = 4.0;
// A trace's width in device-independent pixels, as the chart draws its line series.
constexpr qreal kTraceWidth = 2.0;

// Cuts the segment to the part inside [0, width] x [0, height] (Liang-Barsky); false when none is.
bool clipToImage(QPointF& from, QPointF& to, double width, double height) {
    double enter = 0.0;
    double leave = 1.0;
    const double dx = to.x() - from.x();
    const double dy = to.y() - from.y();
    const auto limit = [&](double towards, double room) {
        if (towards == 0.0) return room >= 0.0;
        const double t = room / towards;
        if (towards < 0.0) {
            if (t > leave) return false;
            enter = std::max(enter, t);
        } else {
            if (t < enter) return false;
            leave = std::min(leave, t);
        }
        return true;
    };
    if (!limit(-dx, from.x()) || !limit(dx, width - from.x()) || !limit(-dy, from.y()) ||
        !limit(dy, height - from.y()))
        return false;
    const QPointF start = from;
    from = start + enter * QPointF(dx, dy);
    to = start + leave * QPointF(dx, dy);
    return true;
}

}  // namespace

TracePlot::TracePlot(QChart* chart, QValueAxis* timeAxis, QValueAxis* voltsAxis,
                     std::vector<QLineSeries*> entries)
    : QGraphicsItem(chart),
      chart_(chart),
      timeAxis_(timeAxis),
      voltsAxis_(voltsAxis),
      entries_(std::move(entries)),
      traces_(entries_.size()),
      area_(chart->plotArea()) {
    setZValue(kTraceZValue);
    QObject::connect(chart, &QChart::plotAreaChanged, chart, [this] { plotAreaChanged(); });
    for (QValueAxis* axis : {timeAxis, voltsAxis})
        QObject::connect(axis, &QValueAxis::rangeChanged, chart, [this] { redraw(); });
    for (QLineSeries* entry : entries_) {
        QObject::connect(entry, &QLineSeries::visibleChanged, chart, [this] { redraw(); });
        QObject::connect(entry, &QLineSeries::colorChanged, chart, [this] { redraw(); });
    }
}

void TracePlot::setTrace(std::size_t index, QList<QPointF> points) {
    if (index >= traces_.size() || traces_[index] == points) return;
    traces_[index] = std::move(points);
    if (entries_[index]->isVisible()) redraw();
}

const QList<QPointF>& TracePlot::trace(std::size_t index) const { return traces_.at(index); }

void TracePlot::plotAreaChanged() {
    prepareGeometryChange();
    area_ = chart_->plotArea();
    redraw();
}

void TracePlot::redraw() {
    stale_ = true;
    update();
}

QRectF TracePlot::boundingRect() const { return area_; }

void TracePlot::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    if (area_.isEmpty()) return;
    const qreal pixelRatio = painter->device() != nullptr ? painter->device()->devicePixelRatio() : 1.0;
    const QSize size = (area_.size() * pixelRatio).toSize();
    if (size.isEmpty()) return;
    // Usually the whole plot area is painted afresh on an image: the traces go straight into it,
    // without an image of their own to clear and lay over it.
    if (QRgb* const topLeft = pixelsUnderArea(painter, size, pixelRatio)) {
        const auto* target = static_cast<const QImage*>(painter->paintEngine()->paintDevice());
        drawTraces(topLeft, size, target->bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb)), pixelRatio);
        return;
    }
    if (image_.size() != size || image_.devicePixelRatio() != pixelRatio) {
        image_ = QImage(size, QImage::Format_ARGB32_Premultiplied);
        image_.setDevicePixelRatio(pixelRatio);
        stale_ = true;
    }
    if (image_.isNull()) return;
    if (stale_) {
        image_.fill(Qt::transparent);
        drawTraces(reinterpret_cast<QRgb*>(image_.bits()), size,
                   image_.bytesPerLine() / static_cast<qsizetype>(sizeof(QRgb)), pixelRatio);
    }
    stale_ = false;
    painter->drawImage(area_.topLeft(), image_);
}

QRgb* TracePlot::pixelsUnderArea(QPainter* painter, QSize size, qreal pixelRatio) const {
    QPaintEngine* engine = painter->paintEngine();
    if (engine == nullptr || engine->type() != QPaintEngine::Raster || engine->paintDevice() == nullptr ||
        engine->paintDevice()->devType() != QInternal::Image)
        return nullptr;
    const auto* target = static_cast<const QImage*>(engine->paintDevice());
    // Opaque colours set into these formats are what drawing them over the pixels gives.
    if ((target->format() != QImage::Format_RGB32 &&
         target->format() != QImage::Format_ARGB32_Premultiplied) ||
        painter->compositionMode() != QPainter::CompositionMode_SourceOver || painter->opacity() != 1.0)
        return nullptr;
    const QTransform& toDevice = painter->deviceTransform();
    if (toDevice.type() > QTransform::TxScale || toDevice.m11() != pixelRatio || toDevice.m22() != pixelRatio)
        return nullptr;
    const QRect pixels(toDevice.map(area_.topLeft()).toPoint(), size);
    // The whole area is painted now: drawn in part, the traces would stay on what is not painted over.
    const auto covers = [&](const QRegion& region) { return QRegion(pixels).subtracted(region).isEmpty(); };
    if (!target->rect().contains(pixels) ||
        (painter->hasClipping() && !covers(toDevice.map(painter->clipRegion()))) ||
        (!engine->systemClip().isEmpty() && !covers(engine->systemClip())))
        return nullptr;
    // The painter's own pixels, not a copy of them.
    return const_cast<QRgb*>(reinterpret_cast<const QRgb*>(target->constScanLine(pixels.top()))) +
           pixels.left();
}

void TracePlot::drawTraces(QRgb* pixels, QSize size, qsizetype stride, qreal pixelRatio) {
    const double timeMin = timeAxis_->min();
    const double voltsMax = voltsAxis_->max();
    const double timeSpan = timeAxis_->max() - timeMin;
    const double voltsSpan = voltsMax - voltsAxis_->min();
    if (!(timeSpan > 0.0) || !(voltsSpan > 0.0)) return;
    // Pixel centres: pixel x covers [x, x + 1).
    const double xScale = (size.width() - 1) / timeSpan;
    const double yScale = (size.height() - 1) / voltsSpan;
    const auto pixel = [&](const QPointF& point) {
        return QPointF((point.x() - timeMin) * xScale, (voltsMax - point.y()) * yScale);
    };
    const int thickness = std::max(1, static_cast<int>(std::lround(kTraceWidth * pixelRatio)));
    pixels_ = pixels;
    width_ = size.width();
    height_ = size.height();
    stride_ = stride;
    for (std::size_t i = 0; i < traces_.size(); ++i) {
        const QList<QPointF>& trace = traces_[i];
        if (trace.isEmpty() || !entries_[i]->isVisible()) continue;
        const QRgb colour = entries_[i]->color().rgba();
        QPointF from = pixel(trace.front());
        drawSegment(from, from, colour, thickness);
        for (qsizetype p = 1; p < trace.size(); ++p) {
            const QPointF to = pixel(trace[p]);
            drawSegment(from, to, colour, thickness);
            from = to;
        }
    }
}

// Bresenham's walk from end to end, one pixel per step along the segment's longer direction and as
// thick as asked across it.
void TracePlot::drawSegment(QPointF from, QPointF to, QRgb colour, int thickness) {
    const int width = width_;
    const int height = height_;
    const double right = width - 1;
    const double bottom = height - 1;
    const auto inside = [&](QPointF point) {
        return point.x() >= 0.0 && point.x() <= right && point.y() >= 0.0 && point.y() <= bottom;
    };
    // Most segments lie inside; the others are cut to the image, unless an end is not a number.
    if (!inside(from) || !inside(to)) {
        if (!std::isfinite(from.x()) || !std::isfinite(from.y()) || !std::isfinite(to.x()) ||
            !std::isfinite(to.y()) || !clipToImage(from, to, right, bottom))
            return;
    }
    int x = static_cast<int>(from.x() + 0.5);
    int y = static_cast<int>(from.y() + 0.5);
    const int endX = static_cast<int>(to.x() + 0.5);
    const int endY = static_cast<int>(to.y() + 0.5);
    const int offset = thickness / 2;
    QRgb* const pixels = pixels_;
    const qsizetype stride = stride_;
    // Within a column, as most of a dense trace is: a run of rows.
    if (x == endX) {
        const int left = std::max(x - offset, 0);
        const int past = std::min(x - offset + thickness, width);
        for (int row = std::min(y, endY); row <= std::max(y, endY); ++row)
            std::fill(pixels + row * stride + left, pixels + row * stride + past, colour);
        return;
    }
    const int dx = std::abs(endX - x);
    const int dy = -std::abs(endY - y);
    const int stepX = x < endX ? 1 : -1;
    const int stepY = y < endY ? 1 : -1;
    const bool steep = -dy > dx;
    int error = dx + dy;
    for (;;) {
        if (steep) {
            QRgb* row = pixels + y * stride;
            for (int px = std::max(x - offset, 0); px < std::min(x - offset + thickness, width); ++px)
                row[px] = colour;
        } else {
            for (int py = std::max(y - offset, 0); py < std::min(y - offset + thickness, height); ++py)
                pixels[py * stride + x] = colour;
        }
        if (x == endX && y == endY) break;
        const int doubled = 2 * error;
        if (doubled >= dy) {
            error += dy;
            x += stepX;
        }
        if (doubled <= dx) {
            error += dx;
            y += stepY;
        }
    }
}
