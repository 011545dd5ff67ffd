#!/usr/bin/env python3
"""Draws the radio calibration help pictures: a transmitter's two sticks, with the stick the
current step asks for moved (mode 1: throttle on the right stick; mode 2: on the left).
Writes resources/qml/calibration/mode1/*.png and mode2/*.png, and the flight modes page icon. Needs only the standard library."""
import os
import struct
import zlib

W, H = 240, 130
BG = (40, 44, 52)
BOX = (70, 76, 88)
RING = (150, 156, 168)
STICK = (255, 165, 0)
SWITCH = (120, 200, 255)


def png(path, pixels):
    raw = b"".join(b"\x00" + bytes(row) for row in pixels)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)


def canvas():
    return [[c for _ in range(W) for c in BG] for _ in range(H)]


def put(px, x, y, color):
    if 0 <= x < W and 0 <= y < H:
        px[y][3 * x:3 * x + 3] = color


def rect(px, x0, y0, x1, y1, color):
    for y in range(y0, y1):
        for x in range(x0, x1):
            put(px, x, y, color)


def disc(px, cx, cy, r, color, ring=False):
    for y in range(cy - r, cy + r + 1):
        for x in range(cx - r, cx + r + 1):
            d = (x - cx) ** 2 + (y - cy) ** 2
            if (ring and (r - 2) ** 2 <= d <= r * r) or (not ring and d <= r * r):
                put(px, x, y, color)


def gimbal(px, cx, cy, sx, sy):
    """sx, sy in -1..1: the stick's position (sy 1 is up)."""
    rect(px, cx - 50, cy - 50, cx + 50, cy + 50, BOX)
    disc(px, cx, cy, 44, RING, ring=True)
    rect(px, cx - 1, cy - 40, cx + 1, cy + 40, RING)
    rect(px, cx - 40, cy - 1, cx + 40, cy + 1, RING)
    tx, ty = cx + int(sx * 34), cy - int(sy * 34)
    # the stick's shaft from the centre, then its knob
    steps = 20
    for i in range(steps + 1):
        disc(px, cx + (tx - cx) * i // steps, cy + (ty - cy) * i // steps, 3, STICK)
    disc(px, tx, ty, 9, STICK)


def picture(mode, throttle, yaw, roll, pitch, switches=False):
    px = canvas()
    if mode == 2:
        left, right = (yaw, throttle), (roll, pitch)
    else:
        left, right = (yaw, pitch), (roll, throttle)
    gimbal(px, 62, 65, *left)
    gimbal(px, 178, 65, *right)
    if switches:
        for x in (110, 130):
            rect(px, x - 3, 8, x + 3, 40, SWITCH)
            rect(px, x - 7, 8, x + 7, 14, SWITCH)
            rect(px, x - 7, 34, x + 7, 40, SWITCH)
    return px


PICTURES = {
    "radioHome.png":         dict(throttle=-1, yaw=0, roll=0, pitch=0),
    "radioCenter.png":       dict(throttle=0, yaw=0, roll=0, pitch=0),
    "radioThrottleUp.png":   dict(throttle=1, yaw=0, roll=0, pitch=0),
    "radioThrottleDown.png": dict(throttle=-1, yaw=0, roll=0, pitch=0),
    "radioYawLeft.png":      dict(throttle=-1, yaw=-1, roll=0, pitch=0),
    "radioYawRight.png":     dict(throttle=-1, yaw=1, roll=0, pitch=0),
    "radioRollLeft.png":     dict(throttle=-1, yaw=0, roll=-1, pitch=0),
    "radioRollRight.png":    dict(throttle=-1, yaw=0, roll=1, pitch=0),
    "radioPitchUp.png":      dict(throttle=-1, yaw=0, roll=0, pitch=1),
    "radioPitchDown.png":    dict(throttle=-1, yaw=0, roll=0, pitch=-1),
    "radioSwitchMinMax.png": dict(throttle=-1, yaw=0, roll=0, pitch=0, switches=True),
}

def flight_modes_icon(path):
    """A three-position switch: the setup page icon of the flight modes."""
    global W, H
    saved = W, H
    W, H = 64, 64
    px = [[0 for _ in range(4 * W)] for _ in range(H)]

    def dot(x, y, color):
        if 0 <= x < W and 0 <= y < H:
            px[y][4 * x:4 * x + 4] = list(color) + [255]

    for y in range(8, 56):
        for x in range(26, 38):
            dot(x, y, RING)
    for cy in (14, 32, 50):
        for y in range(cy - 4, cy + 5):
            for x in range(40, 58):
                dot(x, y, SWITCH)
    for y in range(26, 39):
        for x in range(8, 38):
            dot(x, y, STICK)
    raw = b"".join(b"\x00" + bytes(row) for row in px)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0))
    data += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)
    W, H = saved


if __name__ == "__main__":
    root = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "resources", "qml", "calibration")
    for mode in (1, 2):
        folder = os.path.join(root, "mode%d" % mode)
        os.makedirs(folder, exist_ok=True)
        for name, sticks in PICTURES.items():
            png(os.path.join(folder, name), picture(mode, **sticks))
    flight_modes_icon(os.path.join(root, "..", "images", "FlightModesComponentIcon.png"))
