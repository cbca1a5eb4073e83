#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <optional>

namespace tessaly {

// One page of a PDF as a picture, for the preview: pdftoppm in a child
// process, so that a file that crashes or hangs it costs only its picture.

// The long side of a rendered page, in pixels: a picture of at most this
// squared (1.7 million pixels) whatever the page's size, fine enough to fit
// the widest preview and quick to make.
inline constexpr int kPreviewLongSide = 1300;
// The most a page's picture may take (a JPEG of kPreviewLongSide squared is
// far smaller); a renderer that writes more is stopped.
inline constexpr qint64 kMaxPreviewPictureBytes = qint64(64) << 20;

// pdftoppm on PATH, or "" when it is not installed.
QString PreviewRendererPath();

struct PageRenderOptions {
    std::chrono::milliseconds timeout{std::chrono::seconds(20)};
    const std::atomic<bool>* stop = nullptr;
};

// The page (1-based) of the PDF at path as a JPEG picture whose long side is
// kPreviewLongSide. With pdf given (a decrypted copy in memory), that is
// rendered instead, handed over through a pipe: nothing of it reaches the
// disk. std::nullopt with *reason when no picture came out.
std::optional<QByteArray> RenderPage(const QString& renderer, const QString& path, int page,
                                     const QByteArray& pdf, QString* reason,
                                     const PageRenderOptions& options = {});

}  // namespace tessaly
