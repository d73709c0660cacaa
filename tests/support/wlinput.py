# SPDX-License-Identifier: MIT
"""Real keys and clicks on a Wayland compositor: one virtual keyboard and one virtual pointer,
made once and kept until closed, as a physical keyboard and mouse are.

    input = VirtualInput("/path/to/wayland-1", output_size=(1280, 1024))
    input.type("Cartel!")              # each character by its key, Shift through the modifiers
    input.press("ctrl+a", "Return", "shift+Tab")
    input.click(640, 512)              # output coordinates; "right" and "middle" too
    input.close()

The compositor must offer zwp_virtual_keyboard_manager_v1 and zwlr_virtual_pointer_manager_v1
(sway does). The keyboard's keymap is a "us" pc105 one compiled by libxkbcommon and sent as a
memfd; keys go as evdev codes, and Shift, Ctrl and Alt as the modifier keys pressed plus the
modifiers request, since wlroots does not derive a virtual keyboard's modifiers from its keys.
Each call returns once the compositor has handled all it sent (a round trip), so a client's
answer can be awaited right after.

Keys reach the client whose surface has the keyboard focus; a client that has not yet bound its
wl_keyboard loses them. A Qt program binds it before its first window maps, so waiting until the
compositor shows the window focused (waylandsession.WaylandSession.wait_for_focus) is enough.

Debian 12 has no Python Wayland binding, so this speaks the wire protocol itself: requests and
the few events it needs (the registry's globals, a sync's done, a protocol error).
"""

import array
import ctypes
import os
import socket
import struct
import time

# libxkbcommon's values (xkbcommon.h).
XKB_KEYMAP_FORMAT_TEXT_V1 = 1
XKB_KEYSYM_CASE_INSENSITIVE = 1
# The X keycode of a key is its evdev code plus 8.
EVDEV_OFFSET = 8
# The modifier keys of the names press() takes, and the keymap's name of each modifier.
MODIFIERS = {"shift": ("Shift_L", "Shift"), "ctrl": ("Control_L", "Control"), "alt": ("Alt_L", "Mod1")}
# linux/input-event-codes.h
BUTTONS = {"left": 0x110, "right": 0x111, "middle": 0x112}
RELEASED, PRESSED = 0, 1  # wl_keyboard.key_state and wl_pointer.button_state

# Request opcodes, in the order of the protocols' definitions.
DISPLAY_SYNC, DISPLAY_GET_REGISTRY = 0, 1
REGISTRY_BIND = 0
KEYBOARD_MANAGER_CREATE = 0  # zwp_virtual_keyboard_manager_v1.create_virtual_keyboard
KEYBOARD_KEYMAP, KEYBOARD_KEY, KEYBOARD_MODIFIERS, KEYBOARD_DESTROY = 0, 1, 2, 3
POINTER_MANAGER_CREATE = 0  # zwlr_virtual_pointer_manager_v1.create_virtual_pointer
POINTER_MOTION_ABSOLUTE, POINTER_BUTTON, POINTER_FRAME, POINTER_DESTROY = 1, 2, 4, 8
WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 = 1
# Event opcodes.
DISPLAY_ERROR = 0
REGISTRY_GLOBAL, REGISTRY_GLOBAL_REMOVE = 0, 1
CALLBACK_DONE = 0


class WaylandError(RuntimeError):
    pass


class Connection:
    """A client's connection to a compositor in the Wayland wire protocol: each message is the
    object's id, then its size in bytes (upper 16 bits) and opcode, then the arguments in host
    order, strings with their length and a NUL and padded to 4 bytes, file descriptors beside
    the bytes (SCM_RIGHTS)."""

    DISPLAY = 1  # wl_display's id, always

    def __init__(self, path, timeout):
        self.socket = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM | socket.SOCK_CLOEXEC)
        self.socket.settimeout(timeout)
        try:
            self.socket.connect(path)
        except OSError as error:
            self.socket.close()
            raise WaylandError("cannot connect to %s: %s" % (path, error)) from None
        self.last_id = self.DISPLAY
        self.received = b""
        self.globals = {}  # interface -> (name, version)
        self.callbacks = set()  # the syncs not yet answered
        self.registry = self.new_object()
        self.request(self.DISPLAY, DISPLAY_GET_REGISTRY, "n", self.registry)
        self.roundtrip()

    def new_object(self):
        """A new object's id. The compositor takes ids only in order: use each before the next."""
        self.last_id += 1
        return self.last_id

    def request(self, target, opcode, signature, *arguments):
        """Sends a request; signature says each argument's type: u uint, i int, s string,
        o object, n new object, h file descriptor."""
        body = []
        descriptors = []
        for kind, value in zip(signature, arguments, strict=True):
            if kind in "uon":
                body.append(struct.pack("=I", value))
            elif kind == "i":
                body.append(struct.pack("=i", value))
            elif kind == "s":
                text = value.encode("utf-8") + b"\0"
                body.append(struct.pack("=I", len(text)) + text + b"\0" * (-len(text) % 4))
            elif kind == "h":
                descriptors.append(value)
            else:
                raise ValueError("unknown argument type %r" % kind)
        payload = b"".join(body)
        message = struct.pack("=II", target, (8 + len(payload)) << 16 | opcode) + payload
        try:
            if descriptors:
                self.socket.sendmsg([message], [(socket.SOL_SOCKET, socket.SCM_RIGHTS, array.array("i", descriptors))])
            else:
                self.socket.sendall(message)
            return
        except (BrokenPipeError, ConnectionResetError):
            pass
        # The compositor has closed the connection: the protocol error it sent first says why.
        while True:
            self._read_events()

    def roundtrip(self):
        """Returns once the compositor has handled every request sent before (wl_display.sync);
        raises WaylandError on a protocol error or a closed connection."""
        callback = self.new_object()
        self.callbacks.add(callback)
        self.request(self.DISPLAY, DISPLAY_SYNC, "n", callback)
        while callback in self.callbacks:
            self._read_events()

    def bind(self, interface, version):
        """A new object bound to the compositor's global of that interface."""
        if interface not in self.globals:
            raise WaylandError("the compositor offers no %s" % interface)
        name, offered = self.globals[interface]
        bound = self.new_object()
        # An untyped new object: the interface's name and version go before its id.
        self.request(self.registry, REGISTRY_BIND, "usun", name, interface, min(version, offered), bound)
        return bound

    def _read_events(self):
        try:
            data = self.socket.recv(65536)
        except TimeoutError:
            raise WaylandError("the compositor did not answer within %g s" % self.socket.gettimeout()) from None
        except ConnectionResetError:
            data = b""
        if not data:
            raise WaylandError("the compositor closed the connection")
        self.received += data
        while len(self.received) >= 8:
            target, size_and_opcode = struct.unpack_from("=II", self.received)
            size, opcode = size_and_opcode >> 16, size_and_opcode & 0xFFFF
            if len(self.received) < size:
                break
            self._handle(target, opcode, self.received[8:size])
            self.received = self.received[size:]

    def _handle(self, target, opcode, body):
        if target == self.DISPLAY and opcode == DISPLAY_ERROR:
            failed, code = struct.unpack_from("=II", body)
            raise WaylandError("protocol error %d on object %d: %s" % (code, failed, _string(body, 8)[0]))
        if target == self.registry and opcode == REGISTRY_GLOBAL:
            name, = struct.unpack_from("=I", body)
            interface, end = _string(body, 4)
            version, = struct.unpack_from("=I", body, end)
            self.globals[interface] = (name, version)
        elif target == self.registry and opcode == REGISTRY_GLOBAL_REMOVE:
            name, = struct.unpack_from("=I", body)
            self.globals = {interface: found for interface, found in self.globals.items() if found[0] != name}
        elif target in self.callbacks and opcode == CALLBACK_DONE:
            self.callbacks.discard(target)
        # Other events (the seat's capabilities and name, wl_display.delete_id) are not needed.

    def close(self):
        self.socket.close()


def _string(body, offset):
    """The string argument at offset in an event's body, and the offset after it."""
    length, = struct.unpack_from("=I", body, offset)
    text = body[offset + 4:offset + 4 + length].rstrip(b"\0").decode("utf-8", errors="replace")
    return text, offset + 4 + length + (-length % 4)


class Keymap:
    """A keymap compiled by libxkbcommon from the system's keyboard descriptions: its text, and
    for each keysym the first key (evdev code) and modifiers that give it without other
    modifiers than Shift."""

    class _RuleNames(ctypes.Structure):
        _fields_ = [(field, ctypes.c_char_p) for field in ("rules", "model", "layout", "variant", "options")]

    def __init__(self, layout="us", model="pc105"):
        xkb = ctypes.CDLL("libxkbcommon.so.0")
        self.xkb = xkb
        for function, result, arguments in (
                ("xkb_context_new", ctypes.c_void_p, [ctypes.c_int]),
                ("xkb_context_unref", None, [ctypes.c_void_p]),
                ("xkb_keymap_new_from_names", ctypes.c_void_p, [ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int]),
                ("xkb_keymap_unref", None, [ctypes.c_void_p]),
                ("xkb_keymap_get_as_string", ctypes.c_void_p, [ctypes.c_void_p, ctypes.c_int]),
                ("xkb_keymap_min_keycode", ctypes.c_uint32, [ctypes.c_void_p]),
                ("xkb_keymap_max_keycode", ctypes.c_uint32, [ctypes.c_void_p]),
                ("xkb_keymap_num_levels_for_key", ctypes.c_uint32, [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32]),
                ("xkb_keymap_key_get_syms_by_level", ctypes.c_int,
                 [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32,
                  ctypes.POINTER(ctypes.POINTER(ctypes.c_uint32))]),
                ("xkb_keymap_key_get_mods_for_level", ctypes.c_size_t,
                 [ctypes.c_void_p, ctypes.c_uint32, ctypes.c_uint32, ctypes.c_uint32,
                  ctypes.POINTER(ctypes.c_uint32), ctypes.c_size_t]),
                ("xkb_keymap_mod_get_index", ctypes.c_uint32, [ctypes.c_void_p, ctypes.c_char_p]),
                ("xkb_utf32_to_keysym", ctypes.c_uint32, [ctypes.c_uint32]),
                ("xkb_keysym_from_name", ctypes.c_uint32, [ctypes.c_char_p, ctypes.c_int])):
            getattr(xkb, function).restype = result
            getattr(xkb, function).argtypes = arguments
        libc = ctypes.CDLL(None)
        libc.free.argtypes = [ctypes.c_void_p]

        context = xkb.xkb_context_new(0)
        if not context:
            raise WaylandError("libxkbcommon could not make a context")
        try:
            names = self._RuleNames(b"evdev", model.encode(), layout.encode(), b"", b"")
            keymap = xkb.xkb_keymap_new_from_names(context, ctypes.byref(names), 0)
            if not keymap:
                raise WaylandError("libxkbcommon could not compile the %s %s keymap" % (layout, model))
            try:
                text = xkb.xkb_keymap_get_as_string(keymap, XKB_KEYMAP_FORMAT_TEXT_V1)
                self.text = ctypes.string_at(text)
                libc.free(text)
                self.masks = {name: 1 << xkb.xkb_keymap_mod_get_index(keymap, name.encode())
                              for _, name in MODIFIERS.values()}
                self.keys = self._keys(keymap)
            finally:
                xkb.xkb_keymap_unref(keymap)
        finally:
            xkb.xkb_context_unref(context)

    def _keys(self, keymap):
        xkb = self.xkb
        shift = self.masks["Shift"]
        keys = {}
        for keycode in range(xkb.xkb_keymap_min_keycode(keymap), xkb.xkb_keymap_max_keycode(keymap) + 1):
            for level in range(xkb.xkb_keymap_num_levels_for_key(keymap, keycode, 0)):
                symbols = ctypes.POINTER(ctypes.c_uint32)()
                if xkb.xkb_keymap_key_get_syms_by_level(keymap, keycode, 0, level, ctypes.byref(symbols)) != 1:
                    continue
                masks = (ctypes.c_uint32 * 16)()
                count = xkb.xkb_keymap_key_get_mods_for_level(keymap, keycode, 0, level, masks, len(masks))
                usable = [mask for mask in masks[:count] if mask in (0, shift)]
                if usable:
                    keys.setdefault(symbols[0], (keycode - EVDEV_OFFSET, min(usable)))
        return keys

    def character(self, character):
        """(evdev code, modifier mask) that types the character."""
        found = self.keys.get(self.xkb.xkb_utf32_to_keysym(ord(character)))
        if found is None:
            raise ValueError("no key types %r" % character)
        return found

    def key(self, name):
        """(evdev code, modifier mask) of the key whose keysym is named (Return, Tab, a, A, ...)."""
        for flags in (0, XKB_KEYSYM_CASE_INSENSITIVE):
            found = self.keys.get(self.xkb.xkb_keysym_from_name(name.encode(), flags))
            if found is not None:
                return found
        raise ValueError("no key is named %r" % name)


def _milliseconds():
    return int(time.monotonic() * 1000) & 0xFFFFFFFF


class VirtualInput:
    """One virtual keyboard and one virtual pointer on the compositor's seat, kept until
    close(). output_size is the output's size in its own (logical) coordinates, which click()
    takes."""

    def __init__(self, socket_path, output_size, timeout=10):
        self.output_size = output_size
        self.keymap = Keymap()
        self.connection = Connection(socket_path, timeout)
        self.modifiers = 0
        try:
            seat = self.connection.bind("wl_seat", 1)
            keyboards = self.connection.bind("zwp_virtual_keyboard_manager_v1", 1)
            pointers = self.connection.bind("zwlr_virtual_pointer_manager_v1", 1)
            self.keyboard = self.connection.new_object()
            self.connection.request(keyboards, KEYBOARD_MANAGER_CREATE, "on", seat, self.keyboard)
            self.pointer = self.connection.new_object()
            self.connection.request(pointers, POINTER_MANAGER_CREATE, "on", seat, self.pointer)
            self._send_keymap()
            self.connection.roundtrip()
        except BaseException:
            self.connection.close()
            raise

    def _send_keymap(self):
        keymap = os.memfd_create("keymap", os.MFD_CLOEXEC)
        try:
            text = self.keymap.text + b"\0"  # the compositor reads it as a C string
            os.write(keymap, text)
            self.connection.request(self.keyboard, KEYBOARD_KEYMAP, "uhu", WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, keymap,
                                    len(text))
        finally:
            os.close(keymap)  # the message holds its own copy

    def type(self, text):
        """Types each character of text with its key, Shift held where the keymap needs it."""
        for character in text:
            self._stroke(*self.keymap.character(character))
        self.connection.roundtrip()

    def press(self, *keys):
        """Presses and releases each key in turn: a keysym name (Return, Tab, BackSpace, a), with
        modifiers before it joined by "+" (ctrl+a, shift+Tab, ctrl+shift+z)."""
        for combination in keys:
            *modifiers, name = combination.split("+")
            code, mask = self.keymap.key(name)
            for modifier in modifiers:
                if modifier.lower() not in MODIFIERS:
                    raise ValueError("unknown modifier %r in %r" % (modifier, combination))
                mask |= self.keymap.masks[MODIFIERS[modifier.lower()][1]]
            self._stroke(code, mask)
        self.connection.roundtrip()

    def _stroke(self, code, mask):
        """A key pressed and released with the modifiers of mask held, their keys pressed first
        and released last; the modifiers are left as they were."""
        held = [key for key, name in MODIFIERS.values() if mask & self.keymap.masks[name]]
        for key in held:
            self._key(self.keymap.key(key)[0], PRESSED)
        self._set_modifiers(mask)
        self._key(code, PRESSED)
        self._key(code, RELEASED)
        self._set_modifiers(0)
        for key in reversed(held):
            self._key(self.keymap.key(key)[0], RELEASED)

    def _key(self, code, state):
        self.connection.request(self.keyboard, KEYBOARD_KEY, "uuu", _milliseconds(), code, state)

    def _set_modifiers(self, mask):
        if mask != self.modifiers:
            self.connection.request(self.keyboard, KEYBOARD_MODIFIERS, "uuuu", mask, 0, 0, 0)
            self.modifiers = mask

    def move(self, x, y):
        """Moves the pointer to (x, y) in output coordinates."""
        self._motion(x, y)
        self.connection.roundtrip()

    def _motion(self, x, y):
        width, height = self.output_size
        if not (0 <= x <= width and 0 <= y <= height):
            raise ValueError("(%d, %d) is outside the output's %dx%d" % (x, y, width, height))
        self.connection.request(self.pointer, POINTER_MOTION_ABSOLUTE, "uuuuu", _milliseconds(), round(x), round(y),
                                width, height)
        self.connection.request(self.pointer, POINTER_FRAME, "")

    def click(self, x, y, button="left"):
        """Moves the pointer to (x, y) in output coordinates and clicks the button there."""
        self._motion(x, y)
        for state in (PRESSED, RELEASED):
            self.connection.request(self.pointer, POINTER_BUTTON, "uuu", _milliseconds(), BUTTONS[button], state)
            self.connection.request(self.pointer, POINTER_FRAME, "")
        self.connection.roundtrip()

    def roundtrip(self):
        """Returns once the compositor has handled everything sent so far."""
        self.connection.roundtrip()

    def close(self):
        """Removes the keyboard and the pointer from the seat, and ends the connection."""
        try:
            self.connection.request(self.keyboard, KEYBOARD_DESTROY, "")
            self.connection.request(self.pointer, POINTER_DESTROY, "")
            self.connection.roundtrip()
        except (OSError, WaylandError):
            pass  # the compositor has gone already: so have they
        finally:
            self.connection.close()
