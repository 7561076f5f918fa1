// The plot control of the forms (PlotControl): values against their index, on Qt Charts. A series
// longer than the plot is wide is drawn whole, as each pixel column's lowest and highest value; values
// that are not finite are left out. The form sets where the index starts (firstIndex), whether 0 stays
// in sight (zeroInSight, for levels read against 0 V) and the axis titles; a vertical marker line
// (a scan limit, say) can be set.
#pragma once

#include <QChartView>
#include <QString>
#include <span>
#include <vector>

#include "chart_parts.h"

class QLineSeries;
class QValueAxis;

class PlotControl : public QChartView, public GraphControl {
    Q_OBJECT
    Q_PROPERTY(QString xTitle READ xTitle WRITE setXTitle)
    Q_PROPERTY(QString yTitle READ yTitle WRITE setYTitle)
    Q_PROPERTY(int firstIndex READ firstIndex WRITE setFirstIndex)
    Q_PROPERTY(bool zeroInSight READ zeroInSight WRITE setZeroInSight)

public:
    explicit PlotControl(QWidget* parent = nullptr);

    QString xTitle() const;
    void setXTitle(const QString& title);
    QString yTitle() const;
    void setYTitle(const QString& title);
    int firstIndex() const { return firstIndex_; }
    void setFirstIndex(int first);
    bool zeroInSight() const { return zeroInSight_; }
    void setZeroInSight(bool keep);

    void plot(std::span<const double> values) override;
    void setMarker(double x, const QString& label) override;
    const std::vector<double>& values() const override { return values_; }
    int pointCount() const override { return static_cast<int>(finite_.size()); }
    double pointValue(int index) const override { return finite_[static_cast<std::size_t>(index)]; }
    double markerPosition() const override { return markerX_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void fitAxes();
    void drawValues();

    QLineSeries* series_;
    QLineSeries* marker_;
    QValueAxis* xAxis_;
    QValueAxis* yAxis_;
    std::vector<double> values_;
    std::vector<double> finite_;
    int firstIndex_ = 0;
    bool zeroInSight_ = false;
    double markerX_ = 0.0;
};
