#!/usr/bin/python3
# Reads and works one running program's accessible objects over AT-SPI, one request a run, for the end-to-end tests.
r"""usage: atspi_probe.py PID tree
       atspi_probe.py PID read NAME [WITHIN]
       atspi_probe.py PID press NAME [WITHIN]
       atspi_probe.py PID window TITLE
       atspi_probe.py PID table NAME [WITHIN]
       atspi_probe.py PID children NAME [WITHIN]
       atspi_probe.py PID hidden
       atspi_probe.py PID watch

tree   every object of the program, one a line, indented by depth: role,
       name, description, interfaces and the extents, when it has them
read   key=value lines of the first object named NAME: role, description,
       states, actions, extents (screen x y width height, when it has the
       Component interface) and text (when it has the Text interface);
       a backslash in a value is written as \\ and a line break as \n
press  performs the object's press action (named "Press" or "click", in
       any letter case)
window what read says of the program's window titled TITLE (one of the
       application's own children, not an object inside a window)
table  key=value lines of the first object named NAME that is a table:
       rows and columns (counts), header.C (the title of column C),
       cell.R.C (the text of the cell in row R, column C, from 0),
       extents.R.C, selected (the rows that are selected or hold a selected
       cell, comma-separated) and focused (the row of the cell that has the
       focus, or nothing)
children one line a child of the first object named NAME: its role, name,
       states and actions, separated by tabs (escaped as read does)
hidden one line (role, name, tab-separated) for every object inside a shown
       window of the program that is not visible: a reader walks into
       whatever it is given
watch  listens for the program's children-changed events, prints "ready"
       once the program knows of the listener, then one line an event, as it
       comes: add or remove, the index, the parent's name and the child's
       name (tab-separated); runs until it is ended
WITHIN looks for NAME only inside the first object named WITHIN, so that a
       window that shows the same name (a bubble) is not taken for it

Exit codes: 0 done, 2 bad usage, 3 no application with that process id on
the accessibility bus (yet), 4 no object so named, 5 the object has no press
action or refused it, 6 the object is no table. Nothing on the bus at all is
an abort of libatspi's.
"""

import sys

import pyatspi
from gi.repository import Atspi

PRESS_ACTIONS = ("press", "click")


def escape(value):
    return value.replace("\\", "\\\\").replace("\n", "\\n")


def find_app(pid):
    desktop = pyatspi.Registry.getDesktop(0)
    for i in range(desktop.childCount):
        try:
            app = desktop.getChildAtIndex(i)
            if app is not None and app.get_process_id() == pid:
                return app
        except Exception:
            continue  # an application that left while we looked
    return None


def walk(node, depth=0):
    yield node, depth
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            yield from walk(child, depth + 1)


def interfaces(node):
    try:
        return list(node.get_interfaces())
    except Exception:
        return []


def actions(node):
    if "Action" not in interfaces(node):
        return []
    act = node.queryAction()
    return [act.getName(i) for i in range(act.nActions)]


def extents(node):
    e = node.queryComponent().getExtents(pyatspi.DESKTOP_COORDS)
    return "%d %d %d %d" % (e.x, e.y, e.width, e.height)


def read(node):
    ifs = interfaces(node)
    lines = {
        "role": node.getRoleName(),
        "name": node.name or "",
        "description": node.description or "",
        "states": ",".join(states(node)),
        "actions": ",".join(actions(node)),
        "interfaces": ",".join(ifs),
    }
    if "Component" in ifs:
        lines["extents"] = extents(node)
    if "Text" in ifs:
        lines["text"] = node.queryText().getText(0, -1)
    if "Value" in ifs:
        value = node.queryValue()
        lines["value"] = "%g" % value.currentValue
        lines["range"] = "%g-%g" % (value.minimumValue, value.maximumValue)
    return "".join("%s=%s\n" % (k, escape(v)) for k, v in lines.items())


def states(node):
    return [pyatspi.stateToString(s) for s in node.getState().getStates()]


def cell_text(cell):
    if cell is None:
        return ""
    if cell.name:
        return cell.name
    return cell.queryText().getText(0, -1) if "Text" in interfaces(cell) else ""


def read_table(node):
    table = node.queryTable()
    lines = [("rows", str(table.nRows)), ("columns", str(table.nColumns))]
    for c in range(table.nColumns):
        header = table.getColumnHeader(c)
        lines.append(("header.%d" % c, header.name if header is not None else table.getColumnDescription(c) or ""))
    focused = ""
    selected = set(table.getSelectedRows())
    for r in range(table.nRows):
        for c in range(table.nColumns):
            cell = table.getAccessibleAt(r, c)
            lines.append(("cell.%d.%d" % (r, c), cell_text(cell)))
            if cell is not None and "Component" in interfaces(cell):
                lines.append(("extents.%d.%d" % (r, c), extents(cell)))
            cell_states = states(cell) if cell is not None else []
            if "focused" in cell_states:
                focused = str(r)
            if "selected" in cell_states:
                selected.add(r)
    lines.append(("selected", ",".join(str(r) for r in sorted(selected))))
    lines.append(("focused", focused))
    return "".join("%s=%s\n" % (k, escape(v)) for k, v in lines)


def press(node):
    names = [n.lower() for n in actions(node)]
    for wanted in PRESS_ACTIONS:
        if wanted in names:
            return node.queryAction().doAction(names.index(wanted))
    sys.stderr.write("no press action; actions: %s\n" % ",".join(actions(node)))
    return False


def line(*fields):
    return "\t".join(escape(f).replace("\t", " ") for f in fields) + "\n"


def children(node):
    out = []
    for i in range(node.childCount):
        child = node.getChildAtIndex(i)
        if child is not None:
            out.append(line(child.getRoleName(), child.name or "", ",".join(states(child)),
                            ",".join(actions(child))))
    return "".join(out)


def hidden(app):
    out = []
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is None or "showing" not in states(window):
            continue
        for node, depth in walk(window):
            if depth > 0 and "visible" not in states(node):
                out.append(line(node.getRoleName(), node.name or ""))
    return "".join(out)


def watch(app):
    def on_event(event):
        kind = event.type.split(":")[-1]
        parent = event.source.name if event.source is not None else ""
        child = event.any_data
        name = child.name if isinstance(child, Atspi.Accessible) else ""
        sys.stdout.write(line(kind, str(event.detail1), parent or "", name or ""))
        sys.stdout.flush()

    # The toolkit sends removals only to those who also listen for state changes.
    pyatspi.Registry.registerEventListener(on_event, "object:children-changed", "object:state-changed:showing")
    # The program asks the registry for the listeners when it hears of a new
    # one, before it answers what it is asked next.
    for i in range(app.childCount):
        window = app.getChildAtIndex(i)
        if window is not None and "Component" in interfaces(window):
            extents(window)
    sys.stdout.write("ready\n")
    sys.stdout.flush()
    pyatspi.Registry.start()


def main(argv):
    command = argv[2] if len(argv) > 2 else ""
    wanted_args = {"tree": (3,), "read": (4, 5), "press": (4, 5), "window": (4,), "table": (4, 5), "children": (4, 5),
                   "hidden": (3,), "watch": (3,)}.get(command)
    if wanted_args is None or len(argv) not in wanted_args or not argv[1].isdigit():
        sys.stderr.write(__doc__)
        return 2
    # A loaded machine answers slowly; libatspi's own 800 ms would make a busy
    # program look absent.
    Atspi.set_timeout(10000, 15000)
    app = find_app(int(argv[1]))
    if app is None:
        return 3
    if command == "tree":
        for node, depth in walk(app):
            ifs = interfaces(node)
            sys.stdout.write("%s%s %r %r %s%s\n" % ("  " * depth, node.getRoleName(), node.name, node.description,
                                                     ",".join(ifs), " @ " + extents(node) if "Component" in ifs else ""))
        return 0
    if command == "hidden":
        sys.stdout.write(hidden(app))
        return 0
    if command == "watch":
        watch(app)
        return 0
    if command == "window":
        node = next((w for w, depth in walk(app) if depth == 1 and w.name == argv[3]), None)
        if node is None:
            return 4
        sys.stdout.write(read(node))
        return 0
    scope = app
    if len(argv) == 5:
        scope = next((n for n, _ in walk(app) if n.name == argv[4]), None)
        if scope is None:
            return 4
    node = next((n for n, depth in walk(scope) if depth > 0 and n.name == argv[3]), None)
    if node is None:
        return 4
    if command == "read":
        sys.stdout.write(read(node))
        return 0
    if command == "children":
        sys.stdout.write(children(node))
        return 0
    if command == "table":
        if "Table" not in interfaces(node):
            return 6
        sys.stdout.write(read_table(node))
        return 0
    return 0 if press(node) else 5


if __name__ == "__main__":
    sys.exit(main(sys.argv))
