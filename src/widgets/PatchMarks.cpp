#include "widgets/PatchMarks.h"

#include "core/PatchConversion.h"
#include "platform/PatchFiles.h"

#include <QAbstractItemView>
#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

namespace kestrum {

namespace {

// Files whose marks are kept: far more than a screen holds, and small.
constexpr std::size_t kMarksKept = 50000;
// Files looked at in one go: more than a screen's rows.
constexpr std::size_t kMostLookedAtOnce = 256;
// Rows that come on screen are looked at this long after, together: a list
// being shown or scrolled is painted first, and scrolling fast through a long
// list looks at a screen now and then, not at every row that flies past.
constexpr int kLookDelayMs = 40;

// An amber disc with an arrow up: this patch wants bringing up to date.
// Painted, not scaled from a bitmap, so that it is sharp at any scale.
class MarkIconEngine : public QIconEngine {
public:
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const double side = std::min(rect.width(), rect.height());
        const QRectF disc(rect.x() + (rect.width() - side) / 2,
                          rect.y() + (rect.height() - side) / 2, side, side);
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        painter->setPen(QPen(QColor(0x8a, 0x5a, 0x00), std::max(1.0, side / 14)));
        painter->setBrush(QColor(0xf2, 0xb1, 0x34));
        painter->drawEllipse(disc.adjusted(0.5, 0.5, -0.5, -0.5));
        const QPointF c = disc.center();
        const double r = side / 2;
        QPainterPath arrow;
        arrow.moveTo(c.x(), c.y() - 0.55 * r);
        arrow.lineTo(c.x() + 0.45 * r, c.y() - 0.05 * r);
        arrow.lineTo(c.x() + 0.17 * r, c.y() - 0.05 * r);
        arrow.lineTo(c.x() + 0.17 * r, c.y() + 0.55 * r);
        arrow.lineTo(c.x() - 0.17 * r, c.y() + 0.55 * r);
        arrow.lineTo(c.x() - 0.17 * r, c.y() - 0.05 * r);
        arrow.lineTo(c.x() - 0.45 * r, c.y() - 0.05 * r);
        arrow.closeSubpath();
        painter->setPen(Qt::NoPen);
        painter->setBrush(QColor(0x20, 0x18, 0x00));
        painter->drawPath(arrow);
        painter->restore();
    }
    QIconEngine* clone() const override { return new MarkIconEngine; }
};

} // namespace

std::vector<MarkLook> LookAtPatches(const std::vector<MarkRequest>& requests) {
    std::vector<MarkLook> looks;
    looks.reserve(requests.size());
    for (const MarkRequest& request : requests) {
        MarkLook look;
        look.path = request.path;
        try {
            const RegularFile file = RegularFile::Open(request.path);
            look.identity = file.Identity();
            look.unchanged = request.known && *request.known == look.identity;
            if (!look.unchanged)
                look.needsConverting = PatchFileNeedsConversion(file).value_or(false);
        } catch (const FileReadFailure&) {
            // A file that cannot be read shows no mark; converting it would fail anyway.
            look.identity = {};
            look.unchanged = request.known && *request.known == FileIdentity{};
        }
        looks.push_back(std::move(look));
    }
    return looks;
}

PatchMarks::PatchMarks(QAbstractItemView& view, std::function<std::string(int row)> pathOfRow)
    : QObject(&view), view_(view), pathOfRow_(std::move(pathOfRow)), marks_(kMarksKept) {
    start_.setSingleShot(true);
    start_.setInterval(kLookDelayMs);
    connect(&start_, &QTimer::timeout, this, [this] { LookAtRowsOnScreen(); });
    look_.onDone = [this](std::vector<MarkLook> looks) {
        Keep(looks, lookRound_);
        if (wanted_) {
            wanted_ = false;
            Schedule();
        }
    };
}

PatchMarks::~PatchMarks() = default;

bool PatchMarks::NeedsConverting(int row) {
    const std::string path = pathOfRow_(row);
    if (IsPatchListName(path))
        return false;
    const auto* entry = marks_.FindEntry(path);
    if (entry == nullptr || entry->value.round != round_)
        Schedule();
    return entry != nullptr && entry->value.needsConverting;
}

void PatchMarks::Renew() {
    ++round_;
    view_.viewport()->update();
}

bool PatchMarks::Busy() const {
    return look_.Running() || start_.isActive();
}

const QIcon& PatchMarks::Icon() {
    static const QIcon icon(new MarkIconEngine);
    return icon;
}

bool PatchMarks::IsCurrent(const std::string& path) const {
    const auto* entry = marks_.FindEntry(path);
    return entry != nullptr && entry->value.round == round_;
}

void PatchMarks::Schedule() {
    if (look_.Running())
        wanted_ = true;
    else if (!start_.isActive())
        start_.start();
}

void PatchMarks::LookAtRowsOnScreen() {
    const QAbstractItemModel* model = view_.model();
    if (model == nullptr || model->rowCount() == 0)
        return;
    const QRect screen = view_.viewport()->rect();
    const QModelIndex top = view_.indexAt(QPoint(1, screen.top() + 1));
    const QModelIndex bottom = view_.indexAt(QPoint(1, screen.bottom() - 1));
    if (!top.isValid())
        return;
    const int last = bottom.isValid() ? bottom.row() : model->rowCount() - 1;
    std::vector<MarkRequest> requests;
    for (int row = top.row(); row <= last && requests.size() < kMostLookedAtOnce; ++row) {
        std::string path = pathOfRow_(row);
        if (IsPatchListName(path) || IsCurrent(path))
            continue;
        const auto* entry = marks_.FindEntry(path);
        requests.push_back(
            {std::move(path), entry ? std::optional(entry->identity) : std::nullopt});
    }
    if (requests.empty())
        return;
    lookRound_ = round_;
    look_.Start([requests = std::move(requests)](auto&) { return LookAtPatches(requests); },
                decltype(look_)::Thread::Pool);
}

void PatchMarks::Keep(const std::vector<MarkLook>& looks, unsigned round) {
    for (const MarkLook& look : looks) {
        if (look.unchanged) {
            const auto* entry = marks_.FindEntry(look.path);
            if (entry != nullptr)
                marks_.Keep(look.path, entry->identity, {entry->value.needsConverting, round});
            continue;
        }
        marks_.Keep(look.path, look.identity, {look.needsConverting, round});
    }
    view_.viewport()->update();
}

} // namespace kestrum
