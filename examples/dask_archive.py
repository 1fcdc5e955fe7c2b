#!/usr/bin/env python3
"""Decode an archive of frames on a Dask cluster and summarise it.

The archive: several devices, each sending frames of delta-coded samples
(one stream per frame); a few frames arrive damaged. The script generates
it, decodes it partition by partition on the cluster (morvela.dask), and
writes, into --out:

  summary.csv  one row per device: frames, damaged frames, samples, min,
               max, mean
  frames.csv   one row per frame: device, sequence number, the frame's
               number in the archive (from 1, over every partition), its
               outcome (ok, truncated, invalid) and its figures
  archive.png  the series of the first device, and each device's mean per
               frame

By default it starts a distributed.LocalCluster on this machine; with
--scheduler ADDRESS (for example tcp://10.0.0.5:8786) it uses that running
cluster instead, whose workers need morvela installed.

  python examples/dask_archive.py --out /tmp/archive
  python examples/dask_archive.py --scheduler tcp://10.0.0.5:8786 --devices 64
"""
from __future__ import annotations

import argparse
import sys
import time
from pathlib import Path

import numpy as np
import pandas as pd

import morvela
import morvela.dask
from morvela._series import make_series


def generate_archive(devices: int, frames_per_device: int, samples_per_frame: int, width: int, seed: int,
                     damaged: float) -> pd.DataFrame:
    """One row per frame: device, seq, frame (bytes). Deterministic for a seed."""
    rng = np.random.default_rng(seed)
    rows = []
    for device in range(devices):
        kind = ("quiet", "noisy", "mixed")[device % 3]
        series = make_series(kind, frames_per_device * samples_per_frame, seed * 1000 + device, width)
        for seq in range(frames_per_device):
            chunk = series[seq * samples_per_frame:(seq + 1) * samples_per_frame]
            frame = morvela.encode(chunk, width)
            # Damage: zero bytes where codes should be (every bit pattern is
            # a valid 32-bit code, so only narrower widths show it), or a
            # frame cut short in transit (its last bytes lost).
            if rng.random() < damaged:
                if width < 32 and rng.random() < 0.5:
                    at = int(rng.integers(0, len(frame)))
                    frame = frame[:at] + b"\x00\x00\x00\x00" + frame[at:]
                else:
                    frame = frame[:int(rng.integers(len(frame) // 2, len(frame)))]
            rows.append((f"dev{device:03d}", seq, frame))
    return pd.DataFrame(rows, columns=["device", "seq", "frame"])


def per_device(frames: pd.DataFrame) -> pd.DataFrame:
    """Per-device figures from the per-frame table (pandas or Dask alike)."""
    frames = frames.assign(damaged=frames["error"].notnull().astype("int64"),
                           total=frames["mean"].fillna(0.0) * frames["samples"])
    grouped = frames.groupby("device")
    table = grouped.agg({"seq": "count", "damaged": "sum", "samples": "sum", "min": "min", "max": "max",
                         "total": "sum"})
    table = table.rename(columns={"seq": "frames"})
    table["mean"] = table["total"] / table["samples"]
    return table.drop(columns="total")


def summarize_locally(archive: pd.DataFrame, width: int) -> pd.DataFrame:
    """The per-frame figures decoded in this one process (for --check): the
    archive as one input, its frames numbered from 1."""
    from morvela.dask import _summarize_series  # the same figures, without a cluster
    figures = _summarize_series(archive["frame"], width, threads=1, first=1)
    return pd.concat([archive[["device", "seq"]], figures], axis=1)


def damaged_report(frames: pd.DataFrame, most: int = 10) -> str:
    """The damaged frames by their number in the archive, with their device
    and sequence number."""
    damaged = frames[frames["outcome"] != "ok"].sort_values("frame")
    if damaged.empty:
        return "damaged frames: none"
    shown = [f"frame {row.frame} ({row.device} seq {row.seq}, {row.outcome})"
             for row in damaged.head(most).itertuples()]
    more = f" and {len(damaged) - most} more" if len(damaged) > most else ""
    return f"damaged frames: {', '.join(shown)}{more}"


def draw(archive: pd.DataFrame, frames: pd.DataFrame, width: int, path: Path) -> None:
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt

    fig, (top, bottom) = plt.subplots(2, 1, figsize=(11, 7), layout="constrained")
    first = archive["device"].iloc[0]
    decoded = morvela.decode_frames(archive.loc[archive["device"] == first, "frame"].tolist(), width)
    good = [d if isinstance(d, np.ndarray) else d.samples for d in decoded]
    morvela.plot(np.concatenate(good), ax=top, title=f"{first}: decoded samples ({width}-bit)")
    for device, rows in frames.groupby("device"):
        bottom.plot(rows["seq"], rows["mean"], linewidth=0.8, label=device)
    bottom.set_xlabel("frame")
    bottom.set_ylabel("mean of the frame")
    bottom.set_title("mean per frame, each device")
    if frames["device"].nunique() <= 12:
        bottom.legend(loc="best", fontsize="small")
    fig.savefig(path, dpi=100)
    plt.close(fig)


def main(argv: list[str] | None = None) -> int:
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--scheduler", metavar="ADDRESS",
                        help="address of a running Dask scheduler (default: start a LocalCluster)")
    parser.add_argument("--workers", type=int, default=2, help="LocalCluster workers (default 2)")
    parser.add_argument("--threads-per-worker", type=int, default=1, help="LocalCluster threads a worker (default 1)")
    parser.add_argument("--no-processes", action="store_true", help="LocalCluster workers as threads of this process")
    parser.add_argument("--devices", type=int, default=6)
    parser.add_argument("--frames-per-device", type=int, default=400)
    parser.add_argument("--samples-per-frame", type=int, default=240)
    parser.add_argument("--width", type=int, choices=(8, 16, 32), default=16)
    parser.add_argument("--partitions", type=int, default=8)
    parser.add_argument("--damaged", type=float, default=0.01, help="share of damaged frames (default 0.01)")
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--out", type=Path, default=Path("dask-archive-out"), help="output folder")
    parser.add_argument("--check", action="store_true",
                        help="also decode in this process and fail unless the figures are the same")
    args = parser.parse_args(argv)

    from dask import dataframe as dd
    from distributed import Client, LocalCluster, progress

    started = time.perf_counter()
    archive = generate_archive(args.devices, args.frames_per_device, args.samples_per_frame, args.width, args.seed,
                               args.damaged)
    size = int(archive["frame"].map(len).sum())
    print(f"archive: {len(archive)} frames from {args.devices} devices, {size} bytes, width {args.width}")

    cluster = None
    if args.scheduler:
        client = Client(args.scheduler)
    else:
        cluster = LocalCluster(n_workers=args.workers, threads_per_worker=args.threads_per_worker,
                               processes=not args.no_processes, dashboard_address=None)
        client = Client(cluster)
    try:
        print(f"cluster: {client.scheduler_info()['address']} with {len(client.scheduler_info()['workers'])} workers")
        table = dd.from_pandas(archive, npartitions=args.partitions)
        figures = morvela.dask.summarize_column(table["frame"], args.width)
        frames = table[["device", "seq"]].assign(**{name: figures[name] for name in figures.columns})
        frames = frames.persist()
        if sys.stdout.isatty():
            progress(frames)
            print()
        frames = frames.compute().sort_values(["device", "seq"]).reset_index(drop=True)
    finally:
        client.close()
        if cluster is not None:
            cluster.close()

    summary = per_device(frames)
    args.out.mkdir(parents=True, exist_ok=True)
    summary.to_csv(args.out / "summary.csv")
    frames.to_csv(args.out / "frames.csv", index=False)
    draw(archive, frames, args.width, args.out / "archive.png")
    print(summary.to_string())
    print(damaged_report(frames))
    print(f"decoded {int(summary['samples'].sum())} samples, {int(summary['damaged'].sum())} damaged frames, "
          f"in {time.perf_counter() - started:.1f} s; wrote {args.out}/summary.csv, frames.csv, archive.png")

    if args.check:
        local = summarize_locally(archive, args.width).sort_values(["device", "seq"]).reset_index(drop=True)
        try:
            pd.testing.assert_frame_equal(frames, local, check_dtype=False)
        except AssertionError as error:
            print(f"check FAILED: the cluster's figures differ from one-process decoding:\n{error}", file=sys.stderr)
            return 1
        print("check: the cluster's figures equal one-process decoding")
    return 0


if __name__ == "__main__":
    sys.exit(main())
