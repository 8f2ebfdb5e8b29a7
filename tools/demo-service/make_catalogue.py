#!/usr/bin/env python3
"""Writes catalogue.tsv, the demo service's song list.

Run once by hand when the word lists change; the output is committed, so the
build never depends on this script. The seed is fixed, so the file is the same
on every run.

Columns (UTF-8, TAB separated): song code, title, singer, variant codes
separated by commas. Lines starting with "#" are comments.
"""
import random
import sys
from pathlib import Path

rng = random.Random(20240611)

# Titles beginning with hiragana "あ" and katakana "ア": together they are the
# large prefix search (over ten result pages) that paging is tried with.
HIRA_A_HEADS = ["あの", "あなたの", "あいの", "あおい", "あかい", "あさの", "あしたの", "あめの",
                "あまい", "あたらしい", "あふれる", "あたたかい", "あざやかな", "あこがれの", "あきの"]
HIRA_A_TAILS = ["うた", "空", "約束", "花", "手紙", "季節", "風", "星", "夢", "道", "光", "街"]
KATA_A_HEADS = ["アイ", "アオ", "アカ", "アサ", "アメ", "アリア", "アンコール", "アクセル",
                "アンテナ", "アップル", "アドベンチャー", "アルカディア"]
KATA_A_TAILS = ["・ストーリー", "・メロディ", "・ブルース", "・ソング", "・ラプソディ", "・ワルツ",
                "・ダンス", "・ドリーム", "・ナイト", "・パレード", "・ゲーム", "・ライン"]
LOVE_HEADS = ["Love ", "LOVE ", "love ", "Lovely ", "ＬＯＶＥ "]
LOVE_TAILS = ["Song", "Letter", "Story", "Train", "Rain", "Forever", "Again", "Potion",
              "Island", "Parade", "Signal", "Memories"]
KANJI_HEADS = ["桜", "月", "夢", "涙", "雪", "海", "恋", "夜", "春", "夏", "秋", "冬", "星", "心", "虹"]
KANJI_TAILS = ["の坂道", "色の午後", "のしずく", "物語", "景色"]
HIRA_HEADS = ["さくら", "ひまわり", "ゆめ", "なみだ", "きみ", "ほし", "そら", "こい", "はる", "なつ"]
HIRA_TAILS = ["のうた", "いろ", "びより", "のかけら"]
KATA_HEADS = ["サクラ", "ヒカリ", "キセキ", "ミライ", "トモダチ", "ハピネス", "メモリー", "スマイル",
              "ファンタジー", "レインボー"]
KATA_TAILS = ["・ロード", "・タイム", "・ワールド", "・シティ"]
ASCII_TITLES = ["Blue Moon Drive", "Midnight Runner", "Summer Breeze Avenue", "Paper Moon Dance",
                "Silver Rain", "Neon Highway", "Good Morning Sunshine", "Runaway Train Home",
                "Starlight Parade", "Coffee & Cigarettes", "Rock & Roll Night", "<Prologue>",
                "\"Hello\" Again", "A > B", "Tom & Jerry's \"Chase\"", "Cats & Dogs <Remix>",
                "100% Sunshine", "Why?", "Over The Rainbow Bridge", "Dancing Queen Bee",
                "Hotel Lullaby", "Little Wing Song", "Orange Days", "Shooting Star Boulevard",
                "Ticket To Tomorrow", "Yesterday Once Again", "Sweet Memories Cafe",
                "Free Bird Morning", "Happy Ending Road", "One More Time Machine"]
HALF_KANA_TITLES = ["ｻｸﾗ ﾄﾞﾛｯﾌﾟｽ", "ﾐﾗｲ ｴｸｽﾌﾟﾚｽ", "ｶﾗｵｹ ﾅｲﾄ", "ﾊﾟﾗﾀﾞｲｽ ｺﾞｰ",
                    "ﾎﾟｯﾌﾟｺｰﾝ ﾊﾟｰﾃｨｰ", "ﾃﾞﾝｼｬ ｺﾞｯｺ"]

STAR = "星野ミライ"           # 45 songs: a singer page with a second page
THIRTY = "青山さくら"         # exactly 30 songs: one full page, no pager
THIRTY_ONE = "The Echoes"    # 31 songs: the second page holds one song
SINGERS = ["小林ハルカ", "森田ユウキ", "高橋ケンタ", "中村あおい", "月島リン", "風間ソウタ",
           "白石ナナ", "藤原タクミ", "桜井ミホ", "水野カイト", "あおぞらバンド", "みなとまち",
           "ひだまり", "そらいろ", "はるかぜ", "スターダスト・ボーイズ", "ミッドナイト・ランナーズ",
           "サニーデイズ", "ブルー・ムーン", "アクアマリン", "アイリス", "The Velvet Owls",
           "Moonlight Cafe", "Blue Harbor", "NEON SIGNALS", "Silver Lining", "Aoi & The Lights",
           "Crimson Kids", "PAPER PLANES", "Lucky Seven", "ＳＫＹ ＢＬＵＥ", "ﾐﾂﾊﾞﾁ ﾊﾞﾝﾄﾞ",
           "アオイ", "Aoba", "あやめ", "AKANE"]


def titles():
    out = [h + t for h in HIRA_A_HEADS for t in HIRA_A_TAILS]
    out += [h + t for h in KATA_A_HEADS for t in KATA_A_TAILS]
    out += [h + t for h in LOVE_HEADS for t in LOVE_TAILS]
    out += [h + t for h in KANJI_HEADS for t in KANJI_TAILS]
    out += [h + t for h in HIRA_HEADS for t in HIRA_TAILS]
    out += [h + t for h in KATA_HEADS for t in KATA_TAILS]
    out += ASCII_TITLES + HALF_KANA_TITLES
    assert len(out) == len(set(out))
    return out


def variants(index):
    """Variant codes of one song: usually the plain 600k with some others,
    sometimes a group without its 600k so the player's fall-back shows."""
    if index == 0:
        return [f"B{g}{b}" for g in ("00", "01", "02", "03") for b in ("00", "01", "02")]
    codes = []
    plain = {"00"} if rng.random() < 0.85 else set()
    if rng.random() < 0.4:
        plain.add("01")
    if rng.random() < 0.4:
        plain.add("02")
    if not plain:
        plain.add(rng.choice(["01", "02"]))
    codes += ["B00" + b for b in sorted(plain)]
    for group in ("01", "02", "03"):
        if rng.random() < 0.18:
            rates = {b for b, p in (("00", 0.75), ("01", 0.3), ("02", 0.3)) if rng.random() < p}
            if not rates:
                rates.add(rng.choice(["00", "01", "02"]))
            codes += ["B" + group + b for b in sorted(rates)]
    return codes


def main():
    songs = titles()
    rng.shuffle(songs)
    singers = [None] * len(songs)
    order = list(range(len(songs)))
    rng.shuffle(order)
    pos = 0
    for name, count in ((STAR, 45), (THIRTY, 30), (THIRTY_ONE, 31)):
        for i in order[pos:pos + count]:
            singers[i] = name
        pos += count
    rest = order[pos:]
    # Every other singer gets at least two songs, the rest by weight.
    for k, name in enumerate(SINGERS):
        singers[rest[2 * k]] = name
        singers[rest[2 * k + 1]] = name
    weights = [rng.randint(1, 10) for _ in SINGERS]
    for i in rest[2 * len(SINGERS):]:
        singers[i] = rng.choices(SINGERS, weights)[0]

    lines = ["# Velmora demo karaoke catalogue: code, title, singer, variants (comma separated)."
             " Written by make_catalogue.py."]
    seen = set()
    for index, title in enumerate(songs):
        code = str(100001 + index)
        vs = variants(index)
        seen.update(vs)
        lines.append("\t".join([code, title, singers[index], ",".join(vs)]))
    assert len(seen) == 12, seen
    out = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).with_name("catalogue.tsv")
    out.write_text("\n".join(lines) + "\n", encoding="utf-8")
    print(f"{len(songs)} songs written to {out}")


if __name__ == "__main__":
    main()
