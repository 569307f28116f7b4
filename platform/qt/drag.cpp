// Drops of files from the desktop onto the program's windows, offered to the
// window procedure as DM_DRAGOVER, DM_DROP and DM_DRAGLEAVE with a drag
// information record.
#include "pm.h"

#include "wininternal.h"

#include <QCoreApplication>
#include <QDropEvent>
#include <QGuiApplication>
#include <QMimeData>
#include <QScreen>
#include <QUrl>
#include <QWidget>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>
#include <vector>

namespace {

struct Info {
    std::vector<HSTR> strings;
    bool freed = false;  // the receiver called DrgFreeDraginfo
};

struct Registry {
    std::mutex lock;
    std::map<PDRAGINFO, Info> infos;
    std::map<HSTR, std::string> strings;
    HSTR next = 1;
};

Registry &registry()
{
    static Registry r;
    return r;
}

struct File {
    std::string container;
    std::string source;
};

// The local files among the dropped URLs, in drag order.
std::vector<File> filesOf(const QMimeData *mime)
{
    std::vector<File> out;
    if (!mime || !mime->hasUrls())
        return out;
    for (const QUrl &url : mime->urls()) {
        if (!url.isLocalFile())
            continue;
        // The path's own bytes, undecoded: a name that is not UTF-8 still
        // names its file.
        const std::string path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString();
        const size_t cut = path.rfind('/');
        const std::string name = cut == std::string::npos ? path : path.substr(cut + 1);
        if (name.empty() || path.find('\0') != std::string::npos)
            continue;  // a folder, or a name no file has (file:///tmp/a%00b)
        out.push_back(File{path.substr(0, cut == std::string::npos ? 0 : cut + 1), name});
    }
    return out;
}

PDRAGINFO makeInfo(const std::vector<File> &files, QPointF global)
{
    const std::size_t bytes = sizeof(DRAGINFO) + files.size() * sizeof(DRAGITEM);
    auto *info = static_cast<PDRAGINFO>(::operator new(bytes));
    std::memset(static_cast<void *>(info), 0, bytes);
    info->cbDraginfo = static_cast<ULONG>(bytes);
    info->cbDragitem = sizeof(DRAGITEM);
    info->usOperation = DO_DEFAULT;
    info->hwndSource = 0;
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect scr = screen ? screen->geometry() : QRect();
    info->xDrop = static_cast<SHORT>(static_cast<LONG>(global.x()) - scr.x());
    info->yDrop = static_cast<SHORT>(scr.y() + scr.height() - 1 - static_cast<LONG>(global.y()));
    info->cditem = static_cast<ULONG>(files.size());
    auto *items = reinterpret_cast<PDRAGITEM>(info + 1);
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    Info &rec = r.infos[info];
    for (std::size_t i = 0; i < files.size(); ++i) {
        const HSTR c = r.next++;
        const HSTR s = r.next++;
        r.strings[c] = files[i].container;
        r.strings[s] = files[i].source;
        rec.strings.push_back(c);
        rec.strings.push_back(s);
        items[i].hstrContainerName = c;
        items[i].hstrSourceName = s;
        items[i].fsSupportedOps = 0x0003u;  // copy and move
    }
    return info;
}

void dropInfo(PDRAGINFO info)
{
    Registry &r = registry();
    {
        std::lock_guard<std::mutex> guard(r.lock);
        auto it = r.infos.find(info);
        if (it == r.infos.end())
            return;
        for (HSTR h : it->second.strings)
            r.strings.erase(h);
        r.infos.erase(it);
    }
    ::operator delete(info);
}

// Sends one drag message with a drag information made for it and freed after.
MRESULT sendDrag(HWND hwnd, ULONG msg, const std::vector<File> &files, QPointF global)
{
    PDRAGINFO info = makeInfo(files, global);
    const MRESULT r = WinSendMsg(hwnd, msg, MPFROMP(info), MPVOID);
    dropInfo(info);
    return r;
}

Qt::DropAction actionFor(USHORT op, Qt::DropAction proposed)
{
    switch (op) {
    case DO_COPY: return Qt::CopyAction;
    case DO_MOVE: return Qt::MoveAction;
    case DO_LINK: return Qt::LinkAction;
    default: return proposed;
    }
}

// The window a drag over this widget is for: the one it shows, or for a
// part of a standard control (a list's viewport, its heading) the control.
HWND dropWindow(QObject *obj)
{
    for (QWidget *w = qobject_cast<QWidget *>(obj); w; w = w->isWindow() ? nullptr : w->parentWidget())
        if (const HWND hwnd = qxp::windowFromWidget(w))
            return hwnd;
    return 0;
}

// Watches the drag events of every widget that shows a window.
class DropFilter : public QObject {
public:
    using QObject::QObject;
    bool eventFilter(QObject *obj, QEvent *e) override
    {
        switch (e->type()) {
        case QEvent::Show: {
            auto *widget = qobject_cast<QWidget *>(obj);
            if (widget && !widget->acceptDrops() && dropWindow(widget))
                widget->setAcceptDrops(true);
            return false;
        }
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop: break;
        case QEvent::DragLeave: {
            const Answer was = last_;
            last_ = Answer{};
            if (was.hwnd && WinIsWindow(0, was.hwnd))
                sendDrag(was.hwnd, DM_DRAGLEAVE, was.files, was.global);
            return false;
        }
        default: return false;
        }
        const HWND hwnd = dropWindow(obj);
        if (!hwnd)
            return false;
        auto *de = static_cast<QDropEvent *>(e);
        const std::vector<File> files = filesOf(de->mimeData());
        const QPointF global = static_cast<QWidget *>(obj)->mapToGlobal(de->position());
        if (files.empty()) {
            de->ignore();
            return true;
        }
        // Asked as the pointer moves; once more for the drop when the drag
        // came in elsewhere; not again after DOR_NEVERDROP.
        const bool same = last_.hwnd == hwnd;
        if ((e->type() != QEvent::Drop || !same) && !(same && last_.dor == DOR_NEVERDROP)) {
            const MRESULT r = sendDrag(hwnd, DM_DRAGOVER, files, global);
            last_ = Answer{hwnd, SHORT1FROMMR(r), static_cast<USHORT>(LONGFROMMR(r) >> 16), files, global};
        }
        const Answer answer = last_;
        if (e->type() == QEvent::Drop)
            last_ = Answer{};
        if (answer.dor != DOR_DROP) {
            // The window keeps the drag, refused: the windows below it are
            // not asked, and it hears of the drag leaving.
            if (e->type() == QEvent::DragEnter)
                de->accept();
            else
                de->ignore();
            return true;
        }
        de->setDropAction(actionFor(answer.op, de->proposedAction()));
        de->accept();
        if (e->type() == QEvent::Drop)
            sendDrag(hwnd, DM_DROP, files, global);
        return true;
    }

private:
    // The window's answer to the last DM_DRAGOVER of the drag under way,
    // and what it was asked about, for the DM_DRAGLEAVE if the drag leaves.
    struct Answer {
        HWND hwnd = 0;
        USHORT dor = DOR_NODROP;
        USHORT op = 0;
        std::vector<File> files;
        QPointF global;
    };
    Answer last_;
};

// The filter goes with the application.
void installDropFilter()
{
    QCoreApplication *app = QCoreApplication::instance();
    app->installEventFilter(new DropFilter(app));
}

}  // namespace

// Every application the window system makes watches drops.
Q_COREAPP_STARTUP_FUNCTION(installDropFilter)

BOOL DrgAccessDraginfo(PDRAGINFO pdinfo)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.infos.find(pdinfo);
    return it != r.infos.end() && !it->second.freed;
}

ULONG DrgQueryDragitemCount(PDRAGINFO pdinfo) { return DrgAccessDraginfo(pdinfo) ? pdinfo->cditem : 0; }

PDRAGITEM DrgQueryDragitemPtr(PDRAGINFO pdinfo, ULONG i)
{
    if (!DrgAccessDraginfo(pdinfo) || i >= pdinfo->cditem)
        return nullptr;
    return reinterpret_cast<PDRAGITEM>(pdinfo + 1) + i;
}

ULONG DrgQueryStrName(HSTR hstr, ULONG cbBuffer, PSZ pBuffer)
{
    if (!pBuffer || cbBuffer == 0)
        return 0;
    pBuffer[0] = '\0';
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.strings.find(hstr);
    if (it == r.strings.end())
        return 0;
    const std::string &s = it->second;
    std::size_t n = std::min<std::size_t>(s.size(), cbBuffer - 1);
    // A cut name ends on a whole UTF-8 character.
    while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0u) == 0x80u)
        --n;
    std::memcpy(pBuffer, s.data(), n);
    pBuffer[n] = '\0';
    return static_cast<ULONG>(n);
}

BOOL DrgFreeDraginfo(PDRAGINFO pdinfo)
{
    Registry &r = registry();
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.infos.find(pdinfo);
    if (it == r.infos.end() || it->second.freed)
        return FALSE;
    it->second.freed = true;
    return TRUE;
}
